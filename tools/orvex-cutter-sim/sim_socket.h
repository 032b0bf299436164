#pragma once
// Small socket helpers of the simulator: bound IPv4 sockets and address text.

#include <netinet/in.h>

#include <cstdint>
#include <string>

// A socket of type (SOCK_STREAM or SOCK_DGRAM) bound to address:port (port 0
// picks a free one); -1 with error on failure. Stream sockets also listen.
int BindSocket(int type, const std::string& address, int port, std::string& error);
// The port a bound socket got.
int BoundPort(int fd);
// "a.b.c.d:port".
std::string EndpointText(const sockaddr_in& a);
