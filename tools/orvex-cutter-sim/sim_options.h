#pragma once
// Command-line options of the cutter simulator.

#include <cstdint>
#include <string>
#include <vector>

#include "slow_cutter.h"

struct SimOptions {
  std::string bind = "127.0.0.1";
  int tcpPort = 23;
  bool udp = true;
  int udpPort = 32000;
  int replyPort = 32001;
  std::string reply = "KOVA orvex-cutter-sim";
  bool fileNotice = false;
  std::string output;  // empty: received data is only counted
  std::int64_t nakBlock = -1;
  int nakTimes = 1;
  bool silent = false;
  std::int64_t dropAfter = -1;
  bool sendBlock = false;
  std::string sendText;
  int sendTimes = 1;
  bool exitAfterJob = false;
  int jobGapMs = -1;   // -1: the mode's default (JobGapMs)
  int ackDelayMs = 0;  // wait this long before each ACK of a data block
  bool serial = false;
  // Serial mode: a slow cutter with a buffer and flow control.
  SlowCutterConfig slow;
  bool help = false;
};

// The quiet time after which a job counts as ended. A serial job is sent in
// paced chunks with a pause of the sender's 3 s read time-out after each, so
// serial mode waits longer than that pause by default.
inline constexpr int kNetworkJobGapMs = 1500;
inline constexpr int kSerialJobGapMs = 5000;
int JobGapMs(const SimOptions& options);

// Reads the arguments after the program name ("--name VALUE" or
// "--name=VALUE"). False with error for an
// unknown switch, a missing value or a value out of range.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

extern const char* const kSimHelpText;
