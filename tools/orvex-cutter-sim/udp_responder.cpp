/*
 * Answers discovery datagrams. Open binds a query socket and a reply socket. Run polls the query
 * socket every 100 ms so the stop flag is seen, then replies through the reply socket to each
 * sender whose datagram matches the query.
 */
#include "udp_responder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "sim_socket.h"

UdpResponder::UdpResponder(const SimOptions& options, SimReport& report, std::atomic<bool>& stop)
    : options_(options), report_(report), stop_(stop) {}

UdpResponder::~UdpResponder() {
  if (query_ >= 0) ::close(query_);
  if (reply_ >= 0) ::close(reply_);
}

bool UdpResponder::Open(std::string& error) {
  query_ = BindSocket(SOCK_DGRAM, options_.bind, options_.udpPort, error);
  if (query_ < 0) return false;
  reply_ = BindSocket(SOCK_DGRAM, options_.bind, options_.replyPort, error);
  // If this bind fails, the query socket stays open until the destructor closes it.
  if (reply_ < 0) return false;
  queryPort_ = BoundPort(query_);
  replyPort_ = BoundPort(reply_);
  return true;
}

void UdpResponder::Run() {
  char datagram[1500];
  const std::size_t queryLen = std::strlen(kQuery);
  while (!stop_.load()) {
    pollfd p{query_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        ::recvfrom(query_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    const std::string sender = EndpointText(from);
    // The datagram must be exactly the query's eight bytes: a trailing newline or terminator makes
    // it ignored.
    if (static_cast<std::size_t>(n) != queryLen || std::memcmp(datagram, kQuery, queryLen) != 0) {
      report_.Line("udp ignored " + std::to_string(n) + " bytes from " + sender);
      continue;
    }
    // The answer goes back only to whoever asked.
    auto send = [&](const std::string& text) {
      ::sendto(reply_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLen);
    };
    // sendto results are not checked, so a failed reply is still reported as answered.
    send(options_.reply);
    if (options_.fileNotice) send(kFileNotice);
    report_.Line("udp query from " + sender + " answered");
  }
}
