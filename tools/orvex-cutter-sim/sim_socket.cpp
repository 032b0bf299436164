/*
 * Opens IPv4 sockets bound to a dotted address and port, and stream sockets also listen with a
 * backlog of 8. Also reports the port actually bound, which matters after asking for port 0, and
 * formats an address as text. Each failure path returns -1 with a message, closing the socket if
 * one was opened.
 */
#include "sim_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "settings/platform.h"

int BindSocket(int type, const std::string& address, int port, std::string& error) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    error = "invalid address " + address;
    return -1;
  }
  const int fd = OpenSocket(AF_INET, type);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
    // errno is saved at once, since building the message may change it before the EACCES check
    // below.
    const int why = errno;
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(why);
    // Ports below 1024 are reserved to root: say how to get going without it.
    if (why == EACCES && port > 0 && port < 1024)
      error +=
          " (ports below 1024 need root; pick another with --port, e.g. --port 2323, or --port 0 for a free "
          "one)";
    ::close(fd);
    return -1;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

std::string EndpointText(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}
