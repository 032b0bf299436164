/*
 * Turns cutting options into serial line settings, paces a job on such a line, and words the
 * failure of a send whose line stopped taking data.
 */
#include "comm/serial/serial_line.h"

#include "comm/transfer_meter.h"

SerialLineOptions SerialLineOptionsOf(const CuttingOptions& options) {
  SerialLineOptions line;
  line.flowControl = SerialFlowControlOf(options);
  // The default pause is the one a cut has always made, its read time-out
  // (3 s); the port keeps that unless another pause was chosen.
  if (options.serialChunkPause != CuttingOptions{}.serialChunkPause)
    line.chunkPause = std::chrono::milliseconds(options.serialChunkPause);
  // serialStallTimeout is read as whole seconds.
  line.stallTimeout = std::chrono::seconds(options.serialStallTimeout);
  return line;
}

LinePace SerialLinePace(const SerialLineOptions& line, std::chrono::milliseconds readTimeout) {
  LinePace pace;
  pace.bytesPerSecond = static_cast<double>(kSerialBytesPerSecond);
  // Only a line without flow control gets a chunk size and pause; for example, with no chunk pause
  // and a 3000 ms read time-out, pauseSeconds is 3.0.
  if (line.flowControl == SerialFlowControl::SfNone) {
    pace.chunkBytes = kSerialChunkBytes;
    pace.pauseSeconds = static_cast<double>(line.chunkPause.value_or(readTimeout).count()) / 1000;
  }
  return pace;
}

std::string StalledLineReason(const std::string& port, std::chrono::milliseconds stallTimeout,
                              std::int64_t taken, std::int64_t total) {
  const auto ms = stallTimeout.count();
  // Whole seconds print as seconds, others as milliseconds: 60000 gives "60 s" and 1500 gives
  // "1500 ms".
  const std::string wait = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "the cutter on " + port + " took no data for " + wait + "; it took " + GroupedNumber(taken) +
         " of " + GroupedNumber(total) + " bytes";
}
