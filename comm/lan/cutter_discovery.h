#pragma once
// Discovery of cutters on the local networks. The discovery object sends the
// 8-byte query "KOVA GET" four times to the broadcast address of every local
// IPv4 network and to 255.255.255.255, UDP port 32000, and collects what
// comes back from UDP port 32001: a datagram beginning "KOVA" is a cutter's
// reply (kept once per sender address, with control characters and invalid
// UTF-8 made visible and long text shortened, since it is shown, stored and
// logged), exactly "KOVA FILE" is a notice that sets fileoutput.
//
// Queries leave from one UDP socket on an ephemeral port; a listener thread
// receives the replies on that same socket for as long as the object lives.
// Where the queries go and which sender port counts as a cutter can be given
// to the constructor, so tests and "orvexprint ports --query" stay on the
// addresses they name.
//
// Threads: construct, search and destroy on one thread (the user-interface
// thread); the listener thread only appends to the locked list.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/job_control.h"
#include "settings/stop_token.h"

inline constexpr std::uint16_t kDiscoveryQueryPort = 32000;
inline constexpr std::uint16_t kDiscoveryReplyPort = 32001;
inline constexpr const char* kDiscoveryQuery = "KOVA GET";
inline constexpr const char* kDiscoveryReplyPrefix = "KOVA";
inline constexpr const char* kDiscoveryFileNotice = "KOVA FILE";
inline constexpr const char* kAllOnesBroadcast = "255.255.255.255";
// The interface table holds at most this many entries.
inline constexpr std::size_t kMaxInterfaces = 21;
// Replies from more senders than this in one search are not listed: a flood
// of forged replies must not exhaust memory.
inline constexpr std::size_t kMaxDiscoveredCutters = 256;
// A reply longer than this many characters is shortened (with "...").
inline constexpr std::size_t kMaxReplyCharacters = 80;

// One discovered cutter.
class TKOVAEquipment {
 public:
  std::string ip;        // the sender's IPv4 address, dotted
  std::string response;  // the reply datagram, cleaned (DisplayableText) and shortened
};

// One IPv4 address of a local interface.
struct TInterfaceInfo {
  std::uint32_t ip = 0;        // network byte order
  std::string ips;             // ip, dotted
  std::string masks;           // the netmask, dotted; empty without a netmask
  std::uint32_t subnet = 0;    // the netmask
  std::uint32_t subcast = 0;   // ip OR NOT subnet: the broadcast address
  std::uint32_t subcast1 = 0;  // NOT subnet
  std::string subcasts;        // subcast, dotted; empty without a netmask
  bool broadcast = false;      // IFF_BROADCAST
  bool loopback = false;       // IFF_LOOPBACK
  bool up = false;             // IFF_UP
};

// The table entry for one interface address; nullptr netmask for an entry
// without one. Addresses are in network byte order.
TInterfaceInfo InterfaceInfoOf(unsigned flags, std::uint32_t address, const std::uint32_t* netmask);
// Dotted text of an address in network byte order.
std::string DottedAddress(std::uint32_t networkOrder);

// Fills table with the IPv4 addresses of the system's interfaces (up to
// kMaxInterfaces, in the system's order). When the list cannot be read, logs
// and shows "unable to get interface address ..." and returns false.
bool getinterfaceinfo(std::vector<TInterfaceInfo>& table);

// The addresses to query for a table: the broadcast address of every entry
// that is up, not a loopback, broadcast-capable and has one other than
// 255.255.255.255 (once per entry, in table order), then 255.255.255.255.
std::vector<std::string> BroadcastAddressesOf(const std::vector<TInterfaceInfo>& table);

// Where one copy of the query goes.
struct TDiscoveryTarget {
  std::string address;  // dotted IPv4
  std::uint16_t port = kDiscoveryQueryPort;
};

// What one search did.
struct TDiscoveryReport {
  int queriesSent = 0;
  int sendErrors = 0;
  std::string lastSendError;  // "address: reason" of the last failed send
};

class CutterDiscovery {
 public:
  // Queries the local interfaces' broadcast addresses and 255.255.255.255 on
  // port 32000; replies count from port 32001.
  CutterDiscovery();
  // Queries exactly targets; replies count from replyPort.
  CutterDiscovery(std::vector<TDiscoveryTarget> targets, std::uint16_t replyPort);
  ~CutterDiscovery();
  CutterDiscovery(const CutterDiscovery&) = delete;
  CutterDiscovery& operator=(const CutterDiscovery&) = delete;

  // Forgets every cutter found before, then sends four rounds of queries,
  // waiting 0.3 s + 0..9 x 10 ms after each round. Replies go on arriving
  // after it returns. Ends early when stop is requested. A failed send is
  // logged and counted; the search goes on. May run on a worker thread;
  // progress ("discovery") is reported on it.
  TDiscoveryReport FindCutters(orvex::stop_token stop = {}, const ProgressCallback& progress = {});
  // What the last FindCutters did.
  const TDiscoveryReport& LastReport() const { return FLastReport; }

  // The reply handler: data arrived from peerIp:peerPort. Anything that is
  // not a reply is ignored without a trace. Called on the listener thread.
  void DoUDPRead(const std::string& data, const std::string& peerIp, std::uint16_t peerPort);

  // The discovered cutters, in the order of their first reply.
  std::vector<TKOVAEquipment> list() const;
  bool fileoutput() const { return FFileOutput.load(); }
  void SetFileOutput(bool v) { FFileOutput.store(v); }

  // The query targets in order, and their addresses.
  const std::vector<TDiscoveryTarget>& targets() const { return FTargets; }
  std::vector<std::string> bcastaddress() const;
  std::uint16_t replyPort() const { return FReplyPort; }
  // The local port the queries leave from and replies arrive on; 0 when the
  // socket could not be set up (then socketError says why).
  std::uint16_t localPort() const { return FLocalPort; }
  const std::string& socketError() const { return FSocketError; }

  // The wait after each round: base + r × step, r from 0 to 9.
  void SetRoundWait(std::chrono::milliseconds base, std::chrono::milliseconds step) {
    FRoundBase = base;
    FRoundStep = step;
  }

 private:
  void OpenSocket();
  void Listen();
  bool SendQuery(const TDiscoveryTarget& target, std::string& error);

  std::vector<TDiscoveryTarget> FTargets;
  std::uint16_t FReplyPort;
  int FSocket = -1;
  std::uint16_t FLocalPort = 0;
  std::string FSocketError;
  std::chrono::milliseconds FRoundBase{300};
  std::chrono::milliseconds FRoundStep{10};
  TDiscoveryReport FLastReport;

  mutable std::mutex FListLock;  // guards FList
  std::vector<TKOVAEquipment> FList;
  std::atomic<bool> FFileOutput{false};

  std::atomic<bool> FStop{false};
  std::thread FListener;
};
