#pragma once
// Measures a transfer by the bytes the cutter has really accepted (bytes
// written to the serial line, data of acknowledged network blocks) and says
// it in words: percent, bytes, rate and time left while it runs, and one line
// at the end ("sent 512,340 bytes to lan127.0.0.1:2323 in 3.9 s").

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The fastest a line can carry the rest of a transfer: its bytes at the
// line's speed or, paced in chunks, the pause after each chunk still to go.
struct LinePace {
  double bytesPerSecond = 0;
  std::int64_t chunkBytes = 0;  // 0: no chunks
  double pauseSeconds = 0;

  double SecondsFor(std::int64_t bytes) const;
};

class TransferMeter {
 public:
  using Clock = std::chrono::steady_clock;

  TransferMeter(std::int64_t totalBytes, Clock::time_point start);

  // The time left is never less than pace allows for the rest (the rate
  // measured so far can promise too much: a paced line takes its first chunk
  // at once).
  void SetPace(const LinePace& pace) { pace_ = pace; }

  // accepted bytes so far (never more than the total; never going back).
  void Update(std::int64_t accepted, Clock::time_point now);

  std::int64_t Total() const { return total_; }
  std::int64_t Accepted() const { return accepted_; }
  // 0..1; a transfer of nothing is complete.
  double Fraction() const;
  double Seconds() const;
  // Bytes per second so far; 0 before any time has passed.
  double Rate() const;
  // Estimated from the rate so far; none before a byte was accepted.
  std::optional<double> SecondsLeft() const;

  // "45% 230,400 of 512,340 bytes, 120.3 kB/s, 2 s left"
  std::string ProgressText() const;

 private:
  std::int64_t total_;
  std::int64_t accepted_ = 0;
  Clock::time_point start_;
  Clock::time_point now_;
  std::optional<LinePace> pace_;
};

// 512340 as "512,340".
std::string GroupedNumber(std::int64_t value);

// "sent 512,340 bytes to PORT in 3.9 s".
std::string SentLine(std::int64_t bytes, const std::string& port, double seconds);
