#pragma once
// The desktop app's command line: OrvexPrintMac [--settings FILE]
// [--query ADDRESS[:PORT]]... [--reply-port PORT] [--no-discovery] [FILE].

#include <cstdint>
#include <string>
#include <vector>

#include "comm/lan/cutter_discovery.h"

inline constexpr const char* kStartupUsage =
    "usage: OrvexPrintMac [--settings FILE] [--query ADDRESS[:PORT]]... [--reply-port PORT] [--no-discovery] "
    "[FILE]\n"
    "  FILE          the vertex file or SVG drawing to show and cut (default /tmp/DivEduro.tmp)\n"
    "  --settings    the settings file (default ~/.OrvexPrintMac.ini)\n"
    "  --query       search for network cutters only at these addresses instead of every network's broadcast "
    "address\n"
    "  --reply-port  the port cutters answer the search from (default 32001)\n"
    "  --no-discovery  do not search the networks for cutters";

struct StartupOptions {
  std::string vertexFile;    // the export script's file unless one is named
  std::string settingsFile;  // the user's settings file unless one is named
  bool discovery = true;
  std::vector<DiscoveryTarget> queryTargets;  // empty: every network's broadcast address
  std::uint16_t replyPort = kDiscoveryReplyPort;
  bool help = false;
};

// Reads the arguments after the program name (Qt's own already removed);
// throws std::invalid_argument with a message for the user on a bad one.
StartupOptions ParseStartupOptions(const std::vector<std::string>& args);
