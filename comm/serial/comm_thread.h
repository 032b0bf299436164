#pragma once
// CommThread: the reader thread of one open serial line. Every 50 ms it runs
// the port's round (move what the line received into the input queue, feed
// the terminal, notice the idle timer); the port says what a round does. It
// never writes: a send writes its own paced chunks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class CommThread {
 public:
  // One round of the loop; false when the thread must end.
  using Round = std::function<bool(const CommThread& self)>;

  // Created suspended: nothing runs until Start. atStart runs first on the
  // thread; gone, asked before every round, ends the thread when true.
  CommThread(std::function<void()> atStart, std::function<bool()> gone, Round round)
      : atStart_(std::move(atStart)), gone_(std::move(gone)), round_(std::move(round)) {}
  // Asks the thread to end and waits for it.
  ~CommThread();
  CommThread(const CommThread&) = delete;
  CommThread& operator=(const CommThread&) = delete;

  void Start();
  bool Started() const { return thread_.joinable(); }
  // Asks the loop to end at its next check; wakes it from its pause.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Waits until the thread has ended.
  void WaitFor();
  std::thread::id ThreadId() const { return thread_.get_id(); }

  // Pause between two rounds (50 ms).
  static constexpr std::chrono::milliseconds kRoundPause{50};

 private:
  void Execute();
  // Sleeps one round pause, or less when asked to terminate.
  void Pause();

  const std::function<void()> atStart_;
  const std::function<bool()> gone_;
  const Round round_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::mutex wakeLock_;
  std::condition_variable wake_;
};
