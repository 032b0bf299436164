#pragma once
// The idle timer of a port: a deadline that any thread may restart or stop.
// It does not run code itself; the port's worker thread notices when it has
// run out (TakeExpiry) and leaves the handler for the port's owner thread.

#include <atomic>
#include <chrono>
#include <cstdint>

class TIdleTimer {
 public:
  using TClock = std::chrono::steady_clock;

  std::int64_t Interval() const { return FIntervalMs.load(); }
  void SetInterval(std::int64_t ms) { FIntervalMs.store(ms < 0 ? 0 : ms); }
  bool Enabled() const { return FEnabled.load(); }

  // Starts (or restarts) the period from now.
  void Start() {
    FDeadline.store(NowMs() + FIntervalMs.load());
    FFired.store(false);
    FEnabled.store(true);
  }
  void Stop() { FEnabled.store(false); }

  // True once per run-out: the timer is enabled, its period has passed and
  // no earlier call has reported this run-out. A Start() re-arms it.
  bool TakeExpiry() {
    if (!FEnabled.load() || NowMs() < FDeadline.load()) return false;
    return !FFired.exchange(true);
  }
  // Whether the period has passed on an enabled timer (whoever was told).
  bool RunOut() const { return FEnabled.load() && NowMs() >= FDeadline.load(); }

 private:
  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count();
  }

  std::atomic<std::int64_t> FIntervalMs{0};
  std::atomic<std::int64_t> FDeadline{0};
  std::atomic<bool> FEnabled{false};
  std::atomic<bool> FFired{false};
};
