#pragma once
// TCommThread: the reader thread of one open serial line. Every 50 ms it runs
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

class TCommThread {
 public:
  // One round of the loop; false when the thread must end.
  using Round = std::function<bool(const TCommThread& self)>;

  // Created suspended: nothing runs until Start. atStart runs first on the
  // thread; gone, asked before every round, ends the thread when true.
  TCommThread(std::function<void()> atStart, std::function<bool()> gone, Round round)
      : FAtStart(std::move(atStart)), FGone(std::move(gone)), FRound(std::move(round)) {}
  // Asks the thread to end and waits for it.
  ~TCommThread();
  TCommThread(const TCommThread&) = delete;
  TCommThread& operator=(const TCommThread&) = delete;

  void Start();
  bool Started() const { return FThread.joinable(); }
  // Asks the loop to end at its next check; wakes it from its pause.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Waits until the thread has ended.
  void WaitFor();
  std::thread::id ThreadId() const { return FThread.get_id(); }

  // Pause between two rounds (50 ms).
  static constexpr std::chrono::milliseconds kRoundPause{50};

 private:
  void Execute();
  // Sleeps one round pause, or less when asked to terminate.
  void Pause();

  const std::function<void()> FAtStart;
  const std::function<bool()> FGone;
  const Round FRound;
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::mutex FWakeLock;
  std::condition_variable FWake;
};
