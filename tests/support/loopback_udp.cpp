#include "support/loopback_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "settings/platform.h"

TLoopbackUdp::TLoopbackUdp() {
  FFd = OpenSocket(AF_INET, SOCK_DGRAM);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (FFd >= 0) ::close(FFd);
    throw std::runtime_error("cannot bind a UDP socket on loopback");
  }
  FPort = ntohs(a.sin_port);
}

TLoopbackUdp::~TLoopbackUdp() {
  ::close(FFd);
}

void TLoopbackUdp::SendTo(std::uint16_t port, const std::string& bytes) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ::sendto(FFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

bool TLoopbackUdp::Receive(std::string& bytes, std::uint16_t& from, std::chrono::milliseconds limit) const {
  pollfd p{FFd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char buffer[2048];
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  const ssize_t n = ::recvfrom(FFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &len);
  if (n < 0) return false;
  bytes.assign(buffer, static_cast<std::size_t>(n));
  from = ntohs(peer.sin_port);
  return true;
}
