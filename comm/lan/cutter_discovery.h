#pragma once
// Discovery of cutters on the local networks. The discovery object sends the
// 8-byte query "KOVA GET" four times to the broadcast address of every local
// IPv4 network and to 255.255.255.255, UDP port 32000, and collects what
// comes back from UDP port 32001: a datagram beginning "KOVA" is a cutter's
// reply (kept once per sender address, with control characters and invalid
// UTF-8 made visible and long text shortened, since it is shown, stored and
// logged), exactly "KOVA FILE" is a notice that sets FileOutput.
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
class KOVAEquipment {
 public:
  std::string ip;        // the sender's IPv4 address, dotted
  std::string response;  // the reply datagram, cleaned (DisplayableText) and shortened
};

// One IPv4 address of a local interface.
struct InterfaceInfo {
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
InterfaceInfo InterfaceInfoOf(unsigned flags, std::uint32_t address, const std::uint32_t* netmask);
// Dotted text of an address in network byte order.
std::string DottedAddress(std::uint32_t networkOrder);

// Fills table with the IPv4 addresses of the system's interfaces (up to
// kMaxInterfaces, in the system's order). When the list cannot be read, logs
// and shows "unable to get interface address ..." and returns false.
bool GetInterfaceInfo(std::vector<InterfaceInfo>& table);

// The addresses to query for a table: the broadcast address of every entry
// that is up, not a loopback, broadcast-capable and has one other than
// 255.255.255.255 (once per entry, in table order), then 255.255.255.255.
std::vector<std::string> BroadcastAddressesOf(const std::vector<InterfaceInfo>& table);

// Where one copy of the query goes.
struct DiscoveryTarget {
  std::string address;  // dotted IPv4
  std::uint16_t port = kDiscoveryQueryPort;
};

// What one search did.
struct DiscoveryReport {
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
  CutterDiscovery(std::vector<DiscoveryTarget> targets, std::uint16_t replyPort);
  ~CutterDiscovery();
  CutterDiscovery(const CutterDiscovery&) = delete;
  CutterDiscovery& operator=(const CutterDiscovery&) = delete;

  // Forgets every cutter found before, then sends four rounds of queries,
  // waiting 0.3 s + 0..9 x 10 ms after each round. Replies go on arriving
  // after it returns. Ends early when stop is requested. A failed send is
  // logged and counted; the search goes on. May run on a worker thread;
  // progress ("discovery") is reported on it.
  DiscoveryReport FindCutters(orvex::stop_token stop = {}, const ProgressCallback& progress = {});
  // What the last FindCutters did.
  const DiscoveryReport& LastReport() const { return lastReport_; }

  // The reply handler: data arrived from peerIp:peerPort. Anything that is
  // not a reply is ignored without a trace. Called on the listener thread.
  void DoUDPRead(const std::string& data, const std::string& peerIp, std::uint16_t peerPort);

  // The discovered cutters, in the order of their first reply.
  std::vector<KOVAEquipment> List() const;
  bool FileOutput() const { return fileOutput_.load(); }
  void SetFileOutput(bool v) { fileOutput_.store(v); }

  // The query targets in order, and their addresses.
  const std::vector<DiscoveryTarget>& Targets() const { return targets_; }
  std::vector<std::string> BroadcastAddress() const;
  std::uint16_t ReplyPort() const { return replyPort_; }
  // The local port the queries leave from and replies arrive on; 0 when the
  // socket could not be set up (then SocketError says why).
  std::uint16_t LocalPort() const { return localPort_; }
  const std::string& SocketError() const { return socketError_; }

  // The wait after each round: base + r × step, r from 0 to 9.
  void SetRoundWait(std::chrono::milliseconds base, std::chrono::milliseconds step) {
    roundBase_ = base;
    roundStep_ = step;
  }

 private:
  void OpenSocket();
  void Listen();
  bool SendQuery(const DiscoveryTarget& target, std::string& error);

  std::vector<DiscoveryTarget> targets_;
  std::uint16_t replyPort_;
  int socket_ = -1;
  std::uint16_t localPort_ = 0;
  std::string socketError_;
  std::chrono::milliseconds roundBase_{300};
  std::chrono::milliseconds roundStep_{10};
  DiscoveryReport lastReport_;

  mutable std::mutex listLock_;  // guards list_
  std::vector<KOVAEquipment> list_;
  std::atomic<bool> fileOutput_{false};

  std::atomic<bool> stop_{false};
  std::thread listener_;
};
