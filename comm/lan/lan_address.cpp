/*
 * Validates network addresses for the link. ParseLanPortName strips a "lan" prefix in any case and
 * passes the rest to ParseLanAddress. ParseLanAddress splits host from port at the first colon,
 * defaults the port to kLanDefaultPort and checks the host as dotted IPv4 or as a host name.
 * Failures come back as a ResultWith whose message quotes the offending text. The helpers in the
 * unnamed namespace supply the digit parsing shared by the port and the IPv4 parts.
 */
#include "comm/lan/lan_address.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// Decimal digits only, at most max; false on anything else.
bool ParseNumber(const std::string& s, unsigned long max, unsigned long& value) {
  // The five-digit limit keeps std::stoul from overflowing before the max check; "65536" parses
  // and then fails against max 65535.
  if (!IsAllDigits(s) || s.size() > 5) return false;
  value = std::stoul(s);
  return value <= max;
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Host names: labels of letters, digits and inner hyphens, 1..63 characters
// each, 253 in all.
bool IsHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // An empty label, from "a..b" or a leading or trailing dot, fails the label check below.
    const std::string label = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

bool IsDottedIPv4(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    unsigned long value = 0;
    // Each part may have three digits at most; "1.2.3" ends with three parts and "1.2.3.4.5" with
    // five, and the count check rejects both.
    if (part.size() > 3 || !ParseNumber(part, 255, value)) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

ResultWith<LanAddress> ParseLanAddress(const std::string& text) {
  using Parsed = ResultWith<LanAddress>;
  std::string host = text;
  std::uint16_t port = kLanDefaultPort;
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    unsigned long value = 0;
    // An empty port, as in "host:", fails ParseNumber; zero is rejected separately because max
    // only bounds the value from above.
    if (!ParseNumber(portText, 65535, value) || value == 0)
      return Parsed::From(Result::Failure("invalid port " + Quoted(portText) + " in network address " +
                                          Quoted(text) + ": expected a number from 1 to 65535"));
    port = static_cast<std::uint16_t>(value);
  }
  if (host.empty())
    return Parsed::From(Result::Failure("network address " + Quoted(text) + " names no host"));
  // A name made only of digits and dots is meant as an IPv4 address and must be one.
  const bool looksNumeric =
      std::all_of(host.begin(), host.end(), [](char c) { return IsDigit(c) || c == '.'; });
  if (looksNumeric ? !IsDottedIPv4(host) : !IsHostName(host))
    return Parsed::From(
        Result::Failure("invalid host " + Quoted(host) + " in network address " + Quoted(text)));
  return Parsed::Success(LanAddress{host, port});
}

ResultWith<LanAddress> ParseLanPortName(const std::string& name) {
  auto lower = [&name](std::size_t i) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  };
  if (name.size() < 3 || lower(0) != 'l' || lower(1) != 'a' || lower(2) != 'n')
    return ResultWith<LanAddress>::From(
        Result::Failure("port name " + Quoted(name) + " is not a network port"));
  return ParseLanAddress(name.substr(3));
}
