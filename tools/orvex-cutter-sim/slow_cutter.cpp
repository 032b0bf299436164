/*
 * Models the cutter's buffer: Consume drains held bytes at the configured rate from accumulated
 * time credit. Arrive adds bytes and counts overflow and bytes that came while stopped. Answer
 * turns the buffer level into stop and resume decisions. The recorder calls Consume and Answer on
 * each pass, and Arrive after each read.
 */
#include "slow_cutter.h"

#include <algorithm>

SlowCutter::SlowCutter(const SlowCutterConfig& config, Clock::time_point now)
    : config_(config), lastConsume_(now) {}

void SlowCutter::Consume(Clock::time_point now) {
  if (config_.consumeRate <= 0) {
    held_ = 0;
    lastConsume_ = now;
    return;
  }
  // At 1000 bytes/s, 12.5 ms adds 12.5 credit; 12 bytes are taken and 0.5 carries over to the next
  // call, so fractions are not lost.
  consumeCredit_ += std::chrono::duration<long double>(now - lastConsume_).count() *
                    static_cast<long double>(config_.consumeRate);
  lastConsume_ = now;
  const auto taken = std::min<std::int64_t>(held_, static_cast<std::int64_t>(consumeCredit_));
  held_ -= taken;
  consumeCredit_ -= static_cast<long double>(taken);
  if (held_ == 0)
    consumeCredit_ = std::min<long double>(consumeCredit_, 1);  // an idle cutter saves nothing up
}

void SlowCutter::Arrive(std::int64_t n, Clock::time_point now) {
  received_ += n;
  if (stopped_ && config_.handshake == SimHandshake::ShXonXoff) {
    if (now - stoppedAt_ <= kXoffGrace)
      inFlight_ += n;
    else
      afterXoff_ += n;
  }
  held_ += n;
  if (config_.buffer > 0 && held_ > config_.buffer) {
    overflow_ += held_ - config_.buffer;
    held_ = config_.buffer;
  }
  peak_ = std::max(peak_, held_);
}

std::optional<char> SlowCutter::Answer(Clock::time_point now) {
  if (config_.handshake == SimHandshake::ShNone) return std::nullopt;
  // State changes only when a mark is crossed, so each stop or resume yields one byte rather than
  // one per pass; with RTS/CTS the state changes but no byte is returned. With high 800 and low
  // 200, it stops once 800 bytes are held and resumes once they are down to 200.
  if (!stopped_ && held_ >= config_.high) {
    stopped_ = true;
    stoppedAt_ = now;
    ++stops_;
    if (config_.handshake == SimHandshake::ShXonXoff) return char{0x13};
  } else if (stopped_ && held_ <= config_.low) {
    stopped_ = false;
    if (config_.handshake == SimHandshake::ShXonXoff) return char{0x11};
  }
  return std::nullopt;
}

std::string SlowCutter::Summary() const {
  return "received " + std::to_string(received_) + " bytes, stops " + std::to_string(stops_) +
         ", in flight after XOFF " + std::to_string(inFlight_) + ", after XOFF " +
         std::to_string(afterXoff_) + ", overflow " + std::to_string(overflow_) + ", buffer peak " +
         std::to_string(peak_);
}
