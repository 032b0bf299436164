#include "support/loopback_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "settings/platform.h"

LoopbackUdp::LoopbackUdp() {
  fd_ = OpenSocket(AF_INET, SOCK_DGRAM);
  // The port is left at zero so bind picks a free one, and getsockname then reads it back into a.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // The descriptor is closed before throwing, since the destructor does not run when a
    // constructor throws.
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot bind a UDP socket on loopback");
  }
  port_ = ntohs(a.sin_port);
}

LoopbackUdp::~LoopbackUdp() {
  ::close(fd_);
}

void LoopbackUdp::SendTo(std::uint16_t port, const std::string& bytes) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

bool LoopbackUdp::Receive(std::string& bytes, std::uint16_t& from, std::chrono::milliseconds limit) const {
  pollfd p{fd_, POLLIN, 0};
  // poll returns 0 on timeout and a negative value on error, and both report no datagram.
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  // A longer datagram is cut to 2048 bytes and the rest is discarded.
  char buffer[2048];
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &len);
  if (n < 0) return false;
  bytes.assign(buffer, static_cast<std::size_t>(n));
  from = ntohs(peer.sin_port);
  return true;
}
