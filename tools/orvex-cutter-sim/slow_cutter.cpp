#include "slow_cutter.h"

#include <algorithm>

TSlowCutter::TSlowCutter(const TSlowCutterConfig& config, TClock::time_point now)
    : FConfig(config), FLastConsume(now) {}

void TSlowCutter::Consume(TClock::time_point now) {
  if (FConfig.consumeRate <= 0) {
    FHeld = 0;
    FLastConsume = now;
    return;
  }
  FConsumeCredit += std::chrono::duration<long double>(now - FLastConsume).count() *
                    static_cast<long double>(FConfig.consumeRate);
  FLastConsume = now;
  const auto taken = std::min<std::int64_t>(FHeld, static_cast<std::int64_t>(FConsumeCredit));
  FHeld -= taken;
  FConsumeCredit -= static_cast<long double>(taken);
  if (FHeld == 0)
    FConsumeCredit = std::min<long double>(FConsumeCredit, 1);  // an idle cutter saves nothing up
}

void TSlowCutter::Arrive(std::int64_t n, TClock::time_point now) {
  FReceived += n;
  if (FStopped && FConfig.handshake == TSimHandshake::SH_XonXoff) {
    if (now - FStoppedAt <= kXoffGrace)
      FInFlight += n;
    else
      FAfterXoff += n;
  }
  FHeld += n;
  if (FConfig.buffer > 0 && FHeld > FConfig.buffer) {
    FOverflow += FHeld - FConfig.buffer;
    FHeld = FConfig.buffer;
  }
  FPeak = std::max(FPeak, FHeld);
}

std::optional<char> TSlowCutter::Answer(TClock::time_point now) {
  if (FConfig.handshake == TSimHandshake::SH_None) return std::nullopt;
  if (!FStopped && FHeld >= FConfig.high) {
    FStopped = true;
    FStoppedAt = now;
    ++FStops;
    if (FConfig.handshake == TSimHandshake::SH_XonXoff) return char{0x13};
  } else if (FStopped && FHeld <= FConfig.low) {
    FStopped = false;
    if (FConfig.handshake == TSimHandshake::SH_XonXoff) return char{0x11};
  }
  return std::nullopt;
}

std::string TSlowCutter::Summary() const {
  return "received " + std::to_string(FReceived) + " bytes, stops " + std::to_string(FStops) +
         ", in flight after XOFF " + std::to_string(FInFlight) + ", after XOFF " +
         std::to_string(FAfterXoff) + ", overflow " + std::to_string(FOverflow) + ", buffer peak " +
         std::to_string(FPeak);
}
