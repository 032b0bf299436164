#pragma once
// A byte transport: the one thing the serial line and the network block
// protocol need from what carries their bytes. It writes a buffer whole by
// a deadline (a stop ends the wait early), hands over what has arrived
// (waiting at most until a deadline for the first byte) and closes. The
// kinds: a serial device (tty_transport.h), a TCP connection
// (tcp_transport.h) and a pair of in-memory ends for tests
// (memory_transport.h).
//
// Threads: one reader and one writer at a time; every kind is safe to call
// from several threads (its own lock), so that one may ask IsOpen while
// another reads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/result.h"
#include "settings/stop_token.h"

using TransportClock = std::chrono::steady_clock;
using Deadline = TransportClock::time_point;

// The detail of a write that gave up because the far end took no byte for
// the stall time (as opposed to any other failure).
inline constexpr const char* kTransportStalled = "stalled";

class ByteTransport {
 public:
  virtual ~ByteTransport() = default;

  // Writes all of data. Fails with the reason when the connection fails,
  // when the deadline passes, when stall is more than zero and no byte was
  // taken for that long (detail kTransportStalled), or when stop is
  // requested ("write stopped"); some bytes may have gone out then.
  virtual Result Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
                       std::chrono::milliseconds stall = std::chrono::milliseconds(0)) = 0;
  // Appends up to max bytes that have arrived to out, waiting until deadline
  // for the first (a deadline in the past does not wait). Fails on a
  // connection error; bytes received before it are still appended.
  virtual Result Read(std::string& out, std::size_t max, Deadline deadline) = 0;
  // True while open, or while bytes received before the far end closed
  // still wait to be read.
  virtual bool IsOpen() = 0;
  // Closes; unread bytes are dropped. Closing twice is harmless.
  virtual void Close() = 0;
  // Closes without the orderly end where the kind has one (a TCP reset).
  virtual void Abort() { Close(); }

  // Bytes taken by this transport, over its life.
  virtual std::int64_t BytesWritten() const = 0;
  // Bytes written that have not left yet (a serial driver's queue); 0 when
  // the kind cannot tell.
  virtual std::int64_t Unsent() const { return 0; }
  // Waits until what was written has left, while it keeps going down (gives
  // up with detail kTransportStalled when it stays put for stall) and until
  // stop. Kinds that do not queue return at once.
  virtual Result Drain(std::chrono::milliseconds stall, const orvex::stop_token& stop) {
    (void)stall;
    (void)stop;
    return Result::Success();
  }
  // Throws away what was written and has not left.
  virtual void DiscardUnsent() {}
};

// The deadline that many milliseconds from now.
inline Deadline DeadlineIn(std::chrono::milliseconds ms) {
  return TransportClock::now() + ms;
}
