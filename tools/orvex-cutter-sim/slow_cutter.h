#pragma once
// The receive buffer of a slow serial cutter: bytes arrive from the line into
// a buffer of a given size and are taken out at a given rate. With XON/XOFF
// it asks for XOFF when the buffer passes a high mark and XON once it is back
// below a low mark; with RTS/CTS it stops taking bytes off the line between
// the same marks. It counts what a real cutter would lose: bytes arriving
// after its XOFF had time to take effect, and bytes beyond a full buffer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class SimHandshake { ShNone, ShXonXoff, ShRtsCts };

struct SlowCutterConfig {
  std::int64_t lineRate = 0;     // bytes per second the line carries; 0: 3840 (38400 bit/s)
  std::int64_t consumeRate = 0;  // bytes per second; 0: as fast as they come
  std::int64_t buffer = 0;       // bytes; 0: no limit
  SimHandshake handshake = SimHandshake::ShNone;
  std::int64_t high = 0, low = 0;  // handshake marks
};

class SlowCutter {
 public:
  using Clock = std::chrono::steady_clock;
  // Bytes arriving this soon after an XOFF was sent were already on their way.
  static constexpr std::chrono::milliseconds kXoffGrace{20};

  SlowCutter(const SlowCutterConfig& config, Clock::time_point now);

  // Takes out what the cutter has consumed by now.
  void Consume(Clock::time_point now);
  // n bytes arrived from the line.
  void Arrive(std::int64_t n, Clock::time_point now);
  // The cutter has said stop (XOFF sent, or CTS dropped) and not yet go on.
  bool Stopped() const { return stopped_; }
  SimHandshake Handshake() const { return config_.handshake; }
  // The byte to send the host now (XOFF or XON), if any.
  std::optional<char> Answer(Clock::time_point now);

  std::int64_t Held() const { return held_; }
  std::int64_t Received() const { return received_; }
  std::int64_t AfterXoff() const { return afterXoff_; }
  std::int64_t InFlight() const { return inFlight_; }
  std::int64_t Overflow() const { return overflow_; }
  std::int64_t Stops() const { return stops_; }

  // "received 1234 bytes, stops 3, in flight after XOFF 12, after XOFF 0, overflow 0, buffer peak 12000"
  std::string Summary() const;

 private:
  SlowCutterConfig config_;
  Clock::time_point lastConsume_;
  long double consumeCredit_ = 0;
  std::int64_t held_ = 0;
  std::int64_t peak_ = 0;
  std::int64_t received_ = 0;
  std::int64_t afterXoff_ = 0;
  std::int64_t inFlight_ = 0;
  std::int64_t overflow_ = 0;
  std::int64_t stops_ = 0;
  bool stopped_ = false;  // XOFF sent (or the RTS/CTS line held)
  Clock::time_point stoppedAt_;
};
