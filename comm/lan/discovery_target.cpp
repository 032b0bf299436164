/*
 * Parses command-line port numbers and --query targets, throwing std::invalid_argument that quotes
 * the bad text; ParseQueryTarget checks the part before the first colon as dotted IPv4 and passes
 * any rest to ParsePortNumber.
 */
#include "comm/lan/discovery_target.h"

#include <stdexcept>

#include "comm/lan/lan_address.h"

// A port number from 1 to 65535.
std::uint16_t ParsePortNumber(const std::string& text, const std::string& what) {
  const bool digits =
      !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
  // At most five digits keeps std::stol in range; empty or non-digit text becomes 0 and fails the
  // range check, so both "" and "99999" throw.
  const long value = digits ? std::stol(text) : 0;
  if (value < 1 || value > 65535)
    throw std::invalid_argument(what + " needs a port number from 1 to 65535, not '" + text + "'");
  return static_cast<std::uint16_t>(value);
}

// "ADDRESS" or "ADDRESS:PORT", ADDRESS a dotted IPv4 address.
DiscoveryTarget ParseQueryTarget(const std::string& text) {
  DiscoveryTarget target;
  const std::size_t colon = text.find(':');
  target.address = text.substr(0, colon);
  if (!IsDottedIPv4(target.address))
    throw std::invalid_argument("--query needs a dotted IPv4 address, not '" + text + "'");
  if (colon != std::string::npos) target.port = ParsePortNumber(text.substr(colon + 1), "--query");
  return target;
}
