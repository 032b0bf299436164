#pragma once
// How a serial port paces a cutter's line: the flow control, the pause after
// each chunk without it, and how long a line may take no byte before a send
// gives up.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "comm/transfer_meter.h"
#include "settings/cutting_options.h"

struct SerialLineOptions {
  SerialFlowControl flowControl = SerialFlowControl::SfNone;
  // Without flow control: the pause after each written chunk; none keeps the
  // port's read time-out, as a paced line has always had.
  std::optional<std::chrono::milliseconds> chunkPause;
  // A write that makes no progress, or a line held stopped, for this long
  // fails the send.
  std::chrono::milliseconds stallTimeout{60000};

  bool operator==(const SerialLineOptions&) const = default;
};

// The line options the cutting options ask for.
SerialLineOptions SerialLineOptionsOf(const CuttingOptions& options);

// How fast a line with these options carries a job; readTimeout is the
// pause without a chunk pause of its own.
LinePace SerialLinePace(const SerialLineOptions& line, std::chrono::milliseconds readTimeout);

// Why a send failed on a line that stopped taking data: "the cutter on PORT
// took no data for 60 s; it took 12,000 of 50,000 bytes".
std::string StalledLineReason(const std::string& port, std::chrono::milliseconds stallTimeout,
                              std::int64_t taken, std::int64_t total);
