#pragma once
// The idle timer of a port: a deadline that any thread may restart or stop.
// It does not run code itself; the port's worker thread notices when it has
// run out (TakeExpiry) and leaves the handler for the port's owner thread.

#include <atomic>
#include <chrono>
#include <cstdint>

class LineIdleTimer {
 public:
  using Clock = std::chrono::steady_clock;

  std::int64_t Interval() const { return intervalMs_.load(); }
  void SetInterval(std::int64_t ms) { intervalMs_.store(ms < 0 ? 0 : ms); }
  bool Enabled() const { return enabled_.load(); }

  // Starts (or restarts) the period from now.
  void Start() {
    deadline_.store(NowMs() + intervalMs_.load());
    fired_.store(false);
    enabled_.store(true);
  }
  void Stop() { enabled_.store(false); }

  // True once per run-out: the timer is enabled, its period has passed and
  // no earlier call has reported this run-out. A Start() re-arms it.
  bool TakeExpiry() {
    if (!enabled_.load() || NowMs() < deadline_.load()) return false;
    return !fired_.exchange(true);
  }
  // Whether the period has passed on an enabled timer (whoever was told).
  bool RunOut() const { return enabled_.load() && NowMs() >= deadline_.load(); }

 private:
  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }

  std::atomic<std::int64_t> intervalMs_{0};
  std::atomic<std::int64_t> deadline_{0};
  std::atomic<bool> enabled_{false};
  std::atomic<bool> fired_{false};
};
