#pragma once
// In-memory transports for tests: two connected ends (MemoryTransport::Pair)
// where what one end writes the other reads, and a switchboard
// (MemoryExchange) that hands out such ends to a protocol that connects and
// reconnects by itself, while the test takes the far ends (Accept) and plays
// the cutter on them. No sockets, no devices, no timing but the caller's.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "comm/transport/byte_transport.h"

class MemoryTransport : public ByteTransport {
 public:
  // Two connected ends. Either may be closed; the other then reads what was
  // already written to it, after which it is no longer open and a write to
  // it fails.
  static std::pair<std::unique_ptr<MemoryTransport>, std::unique_ptr<MemoryTransport>> Pair();

  ~MemoryTransport() override { Close(); }

  Result Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
               std::chrono::milliseconds stall = std::chrono::milliseconds(0)) override;
  Result Read(std::string& out, std::size_t max, Deadline deadline) override;
  bool IsOpen() override;
  void Close() override;
  std::int64_t BytesWritten() const override;

 private:
  struct Channel;
  MemoryTransport(std::shared_ptr<Channel> channel, int side) : channel_(std::move(channel)), side_(side) {}

  std::shared_ptr<Channel> channel_;
  const int side_;  // 0 or 1: reads inbox[side_], writes inbox[1 - side_]
};

class MemoryExchange {
 public:
  // The near end of a new connection, or nullptr while refusing.
  std::unique_ptr<ByteTransport> Connect();
  // The far end of the oldest connection not yet taken, waiting up to timeout.
  std::unique_ptr<MemoryTransport> Accept(std::chrono::milliseconds timeout);
  // While refusing, Connect fails (as a host nobody listens on).
  void SetRefusing(bool refusing);
  int Connections() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::unique_ptr<MemoryTransport>> waiting_;
  bool refusing_ = false;
  int connections_ = 0;
};
