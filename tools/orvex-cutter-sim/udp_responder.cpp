#include "udp_responder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "sim_socket.h"

TUdpResponder::TUdpResponder(const TSimOptions& options, TSimReport& report, std::atomic<bool>& stop)
    : FOptions(options), FReport(report), FStop(stop) {}

TUdpResponder::~TUdpResponder() {
  if (FQuery >= 0) ::close(FQuery);
  if (FReply >= 0) ::close(FReply);
}

bool TUdpResponder::Open(std::string& error) {
  FQuery = BindSocket(SOCK_DGRAM, FOptions.bind, FOptions.udpPort, error);
  if (FQuery < 0) return false;
  FReply = BindSocket(SOCK_DGRAM, FOptions.bind, FOptions.replyPort, error);
  if (FReply < 0) return false;
  FQueryPort = BoundPort(FQuery);
  FReplyPort = BoundPort(FReply);
  return true;
}

void TUdpResponder::Run() {
  char datagram[1500];
  const std::size_t queryLen = std::strlen(kQuery);
  while (!FStop.load()) {
    pollfd p{FQuery, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        ::recvfrom(FQuery, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    const std::string sender = EndpointText(from);
    if (static_cast<std::size_t>(n) != queryLen || std::memcmp(datagram, kQuery, queryLen) != 0) {
      FReport.Line("udp ignored " + std::to_string(n) + " bytes from " + sender);
      continue;
    }
    // The answer goes back only to whoever asked.
    auto send = [&](const std::string& text) {
      ::sendto(FReply, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLen);
    };
    send(FOptions.reply);
    if (FOptions.fileNotice) send(kFileNotice);
    FReport.Line("udp query from " + sender + " answered");
  }
}
