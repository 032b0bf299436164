#pragma once
// Discovery targets and port numbers as a user types them on a command line
// ("127.0.0.1" or "127.0.0.1:32000"), shared by the command-line tool and
// the desktop app.

#include <cstdint>
#include <string>

#include "comm/lan/cutter_discovery.h"

// A port number from 1 to 65535; throws std::invalid_argument naming what.
std::uint16_t ParsePortNumber(const std::string& text, const std::string& what);
// "ADDRESS" or "ADDRESS:PORT", ADDRESS a dotted IPv4 address; throws
// std::invalid_argument naming the --query option otherwise.
DiscoveryTarget ParseQueryTarget(const std::string& text);
