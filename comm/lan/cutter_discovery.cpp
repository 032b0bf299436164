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

using TClock = std::chrono::steady_clock;

// Large enough for any UDP datagram.
constexpr std::size_t kDatagramMax = 65536;
constexpr int kListenPollMs = 50;
constexpr int kSearchRounds = 4;

// Logs a problem with the interfaces; the search goes on without them.
void Complain(const std::string& text) {
  logout().AddToLog(text, true, true);
}

bool IsReply(const std::string& data) {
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

TInterfaceInfo InterfaceInfoOf(unsigned flags, std::uint32_t address, const std::uint32_t* netmask) {
  TInterfaceInfo e;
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

bool getinterfaceinfo(std::vector<TInterfaceInfo>& table) {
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
  return true;
}

std::vector<std::string> BroadcastAddressesOf(const std::vector<TInterfaceInfo>& table) {
  std::vector<std::string> addresses;
  for (const TInterfaceInfo& e : table) {
    if (e.up && !e.loopback && e.broadcast && !e.subcasts.empty() && e.subcasts != kAllOnesBroadcast)
      addresses.push_back(e.subcasts);
  }
  addresses.emplace_back(kAllOnesBroadcast);
  return addresses;
}

// --- discovery object -------------------------------------------------------------

namespace {
std::vector<TDiscoveryTarget> LocalBroadcastTargets() {
  std::vector<TInterfaceInfo> table;
  getinterfaceinfo(table);
  std::vector<TDiscoveryTarget> targets;
  for (const std::string& address : BroadcastAddressesOf(table))
    targets.push_back({address, kDiscoveryQueryPort});
  return targets;
}
}  // namespace

CutterDiscovery::CutterDiscovery() : CutterDiscovery(LocalBroadcastTargets(), kDiscoveryReplyPort) {}

CutterDiscovery::CutterDiscovery(std::vector<TDiscoveryTarget> targets, std::uint16_t replyPort)
    : FTargets(std::move(targets)), FReplyPort(replyPort) {
  OpenSocket();
  if (FSocket >= 0) FListener = std::thread([this] { Listen(); });
}

CutterDiscovery::~CutterDiscovery() {
  FStop.store(true);
  if (FListener.joinable()) FListener.join();
  if (FSocket >= 0) ::close(FSocket);
}

void CutterDiscovery::OpenSocket() {
  const int fd = ::OpenSocket(AF_INET, SOCK_DGRAM);
  if (fd < 0) {
    FSocketError = "unable to create the discovery socket: " + SystemErrorText(errno);
    logout().AddToLog(FSocketError, true, true);
    return;
  }
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  socklen_t length = sizeof local;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    FSocketError = "unable to set up the discovery socket: " + SystemErrorText(errno);
    logout().AddToLog(FSocketError, true, true);
    ::close(fd);
    return;
  }
  FSocket = fd;
  FLocalPort = ntohs(local.sin_port);
}

void CutterDiscovery::Listen() {
  std::string buffer(kDatagramMax, '\0');
  while (!FStop.load()) {
    pollfd p{FSocket, POLLIN, 0};
    const int ready = ::poll(&p, 1, kListenPollMs);
    if (ready <= 0 || (p.revents & POLLIN) == 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const ssize_t n = ::recvfrom(FSocket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&peer), &length);
    if (n < 0 || peer.sin_family != AF_INET) continue;
    DoUDPRead(buffer.substr(0, static_cast<std::size_t>(n)), DottedAddress(peer.sin_addr.s_addr),
              ntohs(peer.sin_port));
  }
}

void CutterDiscovery::DoUDPRead(const std::string& data, const std::string& peerIp, std::uint16_t peerPort) {
  if (peerPort != FReplyPort || !IsReply(data)) return;
  if (data == kDiscoveryFileNotice) {
    FFileOutput.store(true);
    return;
  }
  std::lock_guard<std::mutex> lock(FListLock);
  const bool listed =
      std::any_of(FList.begin(), FList.end(), [&](const TKOVAEquipment& e) { return e.ip == peerIp; });
  if (listed || FList.size() >= kMaxDiscoveredCutters) return;
  // The reply is shown, stored with a selection and logged: no control
  // characters, no invalid UTF-8, no endless names.
  FList.push_back({peerIp, DisplayableText(data, kMaxReplyCharacters)});
}

std::vector<TKOVAEquipment> CutterDiscovery::list() const {
  std::lock_guard<std::mutex> lock(FListLock);
  return FList;
}

std::vector<std::string> CutterDiscovery::bcastaddress() const {
  std::vector<std::string> addresses;
  for (const TDiscoveryTarget& t : FTargets) addresses.push_back(t.address);
  return addresses;
}

bool CutterDiscovery::SendQuery(const TDiscoveryTarget& target, std::string& error) {
  if (FSocket < 0) {
    error = FSocketError;
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(target.port);
  if (::inet_pton(AF_INET, target.address.c_str(), &to.sin_addr) != 1) {
    error = "not an IPv4 address";
    return false;
  }
  const std::size_t length = std::strlen(kDiscoveryQuery);
  const ssize_t sent =
      ::sendto(FSocket, kDiscoveryQuery, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent != static_cast<ssize_t>(length)) {
    error = sent < 0 ? SystemErrorText(errno) : "short send";
    return false;
  }
  return true;
}

TDiscoveryReport CutterDiscovery::FindCutters(orvex::stop_token stop, const ProgressCallback& progress) {
  {
    std::lock_guard<std::mutex> lock(FListLock);
    FList.clear();
  }
  TDiscoveryReport report;
  std::mt19937 random(static_cast<std::mt19937::result_type>(TClock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> jitter(0, 9);
  for (int round = 0; round < kSearchRounds && !stop.stop_requested(); ++round) {
    ReportProgress(progress, "discovery", static_cast<double>(round) / kSearchRounds);
    for (const TDiscoveryTarget& target : FTargets) {
      logout().AddToLog(std::string("send ") + kDiscoveryQuery + " to " + target.address, true, true);
      std::string error;
      if (SendQuery(target, error)) {
        ++report.queriesSent;
      } else {
        ++report.sendErrors;
        report.lastSendError = target.address + ": " + error;
        logout().AddToLog("unable to send " + std::string(kDiscoveryQuery) + " to " + report.lastSendError,
                          true, true);
      }
    }
    const auto until = TClock::now() + FRoundBase + jitter(random) * FRoundStep;
    while (TClock::now() < until && !stop.stop_requested())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ReportProgress(progress, "discovery", 1.0);
  FLastReport = report;
  return report;
}
