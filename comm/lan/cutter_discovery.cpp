/*
 * Reads the local IPv4 interfaces, turns them into broadcast targets, and runs the discovery
 * exchange over one UDP socket. The constructor opens and binds the socket and then starts the
 * listener thread. That thread polls the socket, filters each datagram through DoUDPRead, and adds
 * cutters to list_ under listLock_. FindCutters clears the list and sends the query to every
 * target in each round. The destructor raises stop_, joins the listener, and only then closes the
 * socket.
 */
#include "comm/lan/cutter_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>

#include "comm/transport/tty_device.h"
#include "settings/log.h"
#include "settings/platform.h"
#include "settings/stop_token.h"
#include "settings/text_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

// Large enough for any UDP datagram.
constexpr std::size_t kDatagramMax = 65536;
constexpr int kListenPollMs = 50;
constexpr int kSearchRounds = 4;

// Logs a problem with the interfaces; the search goes on without them.
void Complain(const std::string& text) {
  Logout().AddToLog(text, true, true);
}

bool IsReply(const std::string& data) {
  // Only the first four bytes are compared, so "KOVA" alone and "KOVAxyz" both count as replies.
  // Anything shorter never does.
  return data.size() >= 4 && data.compare(0, 4, kDiscoveryReplyPrefix) == 0;
}

}  // namespace

// --- interface table --------------------------------------------------------------

std::string DottedAddress(std::uint32_t networkOrder) {
  in_addr a{};
  a.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

InterfaceInfo InterfaceInfoOf(unsigned flags, std::uint32_t address, const std::uint32_t* netmask) {
  InterfaceInfo e;
  e.up = (flags & IFF_UP) != 0;
  e.broadcast = (flags & IFF_BROADCAST) != 0;
  e.loopback = (flags & IFF_LOOPBACK) != 0;
  e.ip = address;
  e.ips = DottedAddress(address);
  if (netmask) {
    e.subnet = *netmask;
    e.masks = DottedAddress(*netmask);
    e.subcast1 = ~*netmask;
    e.subcast = address | ~*netmask;
    e.subcasts = DottedAddress(e.subcast);
  }
  return e;
}

bool GetInterfaceInfo(std::vector<InterfaceInfo>& table) {
  table.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    const int error = errno;
    char reference[9];
    std::snprintf(reference, sizeof reference, "%08lX",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(list) & 0xFFFFFFFFu));
    Complain("unable to get interface address \r" + SystemErrorText(error) + "\raddress " + reference);
    return false;
  }
  try {
    // Only IPv4 entries have a broadcast address; the others neither fill
    // the table nor count against its size.
    for (const ifaddrs* e = list; e && table.size() < kMaxInterfaces; e = e->ifa_next) {
      if (!e->ifa_addr || e->ifa_addr->sa_family != AF_INET) continue;
      sockaddr_in address{};
      std::memcpy(&address, e->ifa_addr, sizeof address);
      std::uint32_t mask = 0;
      const std::uint32_t* maskPointer = nullptr;
      if (e->ifa_netmask) {
        sockaddr_in netmask{};
        std::memcpy(&netmask, e->ifa_netmask, sizeof netmask);
        mask = netmask.sin_addr.s_addr;
        maskPointer = &mask;
      }
      table.push_back(InterfaceInfoOf(e->ifa_flags, address.sin_addr.s_addr, maskPointer));
    }
  } catch (const std::exception& ex) {
    Complain(std::string("exception processing if addresses\r\n") + ex.what() + "\r\n" +
             SystemErrorText(errno));
  }
  ::freeifaddrs(list);
  // Returns true even when the loop threw; the entries added before the exception stay in the
  // table.
  return true;
}

std::vector<std::string> BroadcastAddressesOf(const std::vector<InterfaceInfo>& table) {
  std::vector<std::string> addresses;
  for (const InterfaceInfo& e : table) {
    if (e.up && !e.loopback && e.broadcast && !e.subcasts.empty() && e.subcasts != kAllOnesBroadcast)
      addresses.push_back(e.subcasts);
  }
  addresses.emplace_back(kAllOnesBroadcast);
  return addresses;
}

// --- discovery object -------------------------------------------------------------

namespace {
std::vector<DiscoveryTarget> LocalBroadcastTargets() {
  std::vector<InterfaceInfo> table;
  GetInterfaceInfo(table);
  std::vector<DiscoveryTarget> targets;
  for (const std::string& address : BroadcastAddressesOf(table))
    targets.push_back({address, kDiscoveryQueryPort});
  return targets;
}
}  // namespace

CutterDiscovery::CutterDiscovery() : CutterDiscovery(LocalBroadcastTargets(), kDiscoveryReplyPort) {}

CutterDiscovery::CutterDiscovery(std::vector<DiscoveryTarget> targets, std::uint16_t replyPort)
    : targets_(std::move(targets)), replyPort_(replyPort) {
  OpenSocket();
  // The listener starts only once the socket exists. Without a socket no thread runs, and
  // SendQuery reports socketError_ instead.
  if (socket_ >= 0) listener_ = std::thread([this] { Listen(); });
}

CutterDiscovery::~CutterDiscovery() {
  // The listener sees stop_ within one poll timeout. The socket is closed only after the join, so
  // the thread never polls a closed descriptor.
  stop_.store(true);
  if (listener_.joinable()) listener_.join();
  if (socket_ >= 0) ::close(socket_);
}

void CutterDiscovery::OpenSocket() {
  const int fd = ::OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    socketError_ = "unable to create the discovery socket: " + SystemErrorText(errno);
    Logout().AddToLog(socketError_, true, true);
    return;
  }
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  socklen_t length = sizeof local;
  // SO_BROADCAST is needed for sendto to a broadcast address. Binding to port 0 lets the system
  // pick a port, which getsockname then reads back.
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    socketError_ = "unable to set up the discovery socket: " + SystemErrorText(errno);
    Logout().AddToLog(socketError_, true, true);
    ::close(fd);
    return;
  }
  socket_ = fd;
  localPort_ = ntohs(local.sin_port);
}

void CutterDiscovery::Listen() {
  std::string buffer(kDatagramMax, '\0');
  while (!stop_.load()) {
    pollfd p{socket_, POLLIN, 0};
    // The 50 ms timeout bounds how long the destructor waits for the listener to notice stop_.
    const int ready = ::poll(&p, 1, kListenPollMs);
    if (ready <= 0 || (p.revents & POLLIN) == 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The buffer holds 65536 bytes, so no datagram is cut short. MSG_DONTWAIT makes recvfrom
    // return at once if nothing is there after all.
    const ssize_t n = ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&peer), &length);
    if (n < 0 || peer.sin_family != AF_INET) continue;
    DoUDPRead(buffer.substr(0, static_cast<std::size_t>(n)), DottedAddress(peer.sin_addr.s_addr),
              ntohs(peer.sin_port));
  }
}

void CutterDiscovery::DoUDPRead(const std::string& data, const std::string& peerIp, std::uint16_t peerPort) {
  // Datagrams from any other source port, or without the prefix, are dropped before the lock is
  // taken.
  if (peerPort != replyPort_ || !IsReply(data)) return;
  // The exact notice only sets the flag; it is not listed as a cutter.
  if (data == kDiscoveryFileNotice) {
    fileOutput_.store(true);
    return;
  }
  std::lock_guard<std::mutex> lock(listLock_);
  const bool listed =
      std::any_of(list_.begin(), list_.end(), [&](const KOVAEquipment& e) { return e.ip == peerIp; });
  // Only one entry is kept per sender address. A second reply from a listed sender is dropped, and
  // so is any new sender once 256 are listed.
  if (listed || list_.size() >= kMaxDiscoveredCutters) return;
  // The reply is shown, stored with a selection and logged: no control
  // characters, no invalid UTF-8, no endless names.
  list_.push_back({peerIp, DisplayableText(data, kMaxReplyCharacters)});
}

std::vector<KOVAEquipment> CutterDiscovery::List() const {
  std::lock_guard<std::mutex> lock(listLock_);
  return list_;
}

std::vector<std::string> CutterDiscovery::BroadcastAddress() const {
  std::vector<std::string> addresses;
  for (const DiscoveryTarget& t : targets_) addresses.push_back(t.address);
  return addresses;
}

bool CutterDiscovery::SendQuery(const DiscoveryTarget& target, std::string& error) {
  if (socket_ < 0) {
    error = socketError_;
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(target.port);
  // inet_pton accepts only dotted IPv4 text, so a host name fails here without any lookup.
  if (::inet_pton(AF_INET, target.address.c_str(), &to.sin_addr) != 1) {
    error = "not an IPv4 address";
    return false;
  }
  // strlen gives 8, so the query is sent without its terminating NUL.
  const std::size_t length = std::strlen(kDiscoveryQuery);
  const ssize_t sent =
      ::sendto(socket_, kDiscoveryQuery, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A datagram sent only in part counts as a failure.
  if (sent != static_cast<ssize_t>(length)) {
    error = sent < 0 ? SystemErrorText(errno) : "short send";
    return false;
  }
  return true;
}

DiscoveryReport CutterDiscovery::FindCutters(orvex::stop_token stop, const ProgressCallback& progress) {
  {
    std::lock_guard<std::mutex> lock(listLock_);
    list_.clear();
  }
  DiscoveryReport report;
  // The generator is seeded from the clock so that separate searches draw different waits.
  std::mt19937 random(static_cast<std::mt19937::result_type>(Clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> jitter(0, 9);
  for (int round = 0; round < kSearchRounds && !stop.stop_requested(); ++round) {
    ReportProgress(progress, "discovery", static_cast<double>(round) / kSearchRounds);
    for (const DiscoveryTarget& target : targets_) {
      Logout().AddToLog(std::string("send ") + kDiscoveryQuery + " to " + target.address, true, true);
      std::string error;
      if (SendQuery(target, error)) {
        ++report.queriesSent;
      } else {
        ++report.sendErrors;
        report.lastSendError = target.address + ": " + error;
        Logout().AddToLog("unable to send " + std::string(kDiscoveryQuery) + " to " + report.lastSendError,
                          true, true);
      }
    }
    // With the default settings and a draw of 4, a round waits 300 + 4 x 10 = 340 ms.
    const auto until = Clock::now() + roundBase_ + jitter(random) * roundStep_;
    // Sleeping in 1 ms steps lets a stop request end the wait almost at once.
    while (Clock::now() < until && !stop.stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Progress is reported as complete even when a stop ended the rounds early.
  ReportProgress(progress, "discovery", 1.0);
  lastReport_ = report;
  return report;
}
