#pragma once
// TtyTransport: a serial character device (a cutter's USB or RS-232 line),
// opened raw by OpenTtyLine (tty_device.h has the line settings). Writes
// wait while the driver's buffer is full; reads never block the device.
//
// Threads: one thread may read while another writes (the worker reads what
// the cutter says while the owner sends); Close only when neither runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/transport/byte_transport.h"
#include "settings/cutting_options.h"

class TtyTransport : public ByteTransport {
 public:
  // Takes over an open descriptor.
  explicit TtyTransport(int fd) : fd_(fd) {}
  ~TtyTransport() override { Close(); }
  TtyTransport(const TtyTransport&) = delete;
  TtyTransport& operator=(const TtyTransport&) = delete;

  Result Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
               std::chrono::milliseconds stall = std::chrono::milliseconds(0)) override;
  Result Read(std::string& out, std::size_t max, Deadline deadline) override;
  bool IsOpen() override { return fd_.load() >= 0; }
  void Close() override;
  std::int64_t BytesWritten() const override { return bytesWritten_.load(); }
  std::int64_t Unsent() const override;
  Result Drain(std::chrono::milliseconds stall, const orvex::stop_token& stop) override;
  void DiscardUnsent() override;

  // The device's descriptor, -1 once closed (for its line settings).
  int Descriptor() const { return fd_.load(); }

 private:
  std::atomic<int> fd_;
  std::atomic<std::int64_t> bytesWritten_{0};
};

// Opens the serial device path at baud with the flow control asked for.
// Failed with the system's text (ENOENT, EACCES, ...) when it does not open.
ResultWith<std::unique_ptr<ByteTransport>> OpenTtyLine(const std::string& path, std::int32_t baud,
                                                       SerialFlowControl flow);
