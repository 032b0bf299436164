#pragma once
// The address part of a network port name: "lan" or "Lan" (any case) followed
// by a host and an optional port, e.g. "lan192.168.1.20" or
// "Lan127.0.0.1:2323" (a port number helps behind port forwarding). The host
// is a dotted IPv4 address or a host name; the port is 1..65535 and 23 when
// none is given.

#include <cstdint>
#include <string>

#include "settings/result.h"

inline constexpr std::uint16_t kLanDefaultPort = 23;

struct LanAddress {
  std::string host;
  std::uint16_t port = kLanDefaultPort;
};

// Parses "host" or "host:port". Failed, saying what is wrong, for an empty
// or malformed host or a port that is not a number from 1 to 65535.
ResultWith<LanAddress> ParseLanAddress(const std::string& text);
// Parses a whole port name: its first three characters must be "lan" in any
// case, the rest is ParseLanAddress's text.
ResultWith<LanAddress> ParseLanPortName(const std::string& name);
// True for a dotted IPv4 address of four decimal parts 0..255.
bool IsDottedIPv4(const std::string& text);
