#pragma once
// A serial device port (any name that is not a file, network or null port):
// the serial engine Serial at 38400 bit/s, 8 data bits, no parity, one stop
// bit and 20000-byte queues, with echo and the traffic logs off. A job goes
// out in chunks of 4000 bytes, each followed by the read time-out (or the
// chunk pause of the line options), or, with flow control, as fast as the
// cutter lets it.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/ports/output_port.h"
#include "comm/serial/serial.h"
#include "settings/stop_token.h"

// The line settings every cut uses.
inline constexpr std::int32_t kCutBaud = 38400;
inline constexpr std::int32_t kCutDataBits = 8;
inline constexpr std::int32_t kCutBufferSize = 20000;

// What the desktop app's traffic window hands to a serial port; all may stay empty.
struct SerialDisplay {
  std::vector<std::string>* lines = nullptr;
  std::mutex* lock = nullptr;
  LogMessageHandler logMessage;
};

class SerialDevicePort : public OutputPort {
 public:
  // Creates the engine on the device name, which tries to open it at once.
  SerialDevicePort(std::string name, std::chrono::milliseconds readTimeout, SerialDisplay display = {},
                   const SerialLineOptions& line = {});

  PortKind Kind() const override { return PkSerial; }
  // Opens the device unless it is open; failed with the reason.
  Result Open() override;
  const std::string& Name() const override { return name_; }
  Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop = {},
              const ProgressCallback& progress = {}) override;

  // The engine, for requests and replies and for the traffic window.
  Serial& Engine() { return *serial_; }

 private:
  std::string name_;
  std::chrono::milliseconds readTimeout_;
  SerialDisplay display_;
  std::unique_ptr<Serial> serial_;
  bool configured_ = false;
};
