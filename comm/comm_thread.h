#pragma once
// TCommThread: the reader of one open serial line. Every 50 ms it moves what
// the line received into the input queue, feeds received bytes to the
// terminal when that is on, and notices when the port's idle timer has run
// out. It never writes: a send writes its own paced chunks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TSerial;

class TCommThread {
 public:
  // Created suspended: nothing runs until Start.
  explicit TCommThread(TSerial* serial) : FSerial(serial) {}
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

  // The port served (not owned).
  TSerial* FSerial;

  // Pause between two rounds (50 ms).
  static constexpr std::chrono::milliseconds kRoundPause{50};

 private:
  void Execute();
  // One round of the loop; false when the thread must end.
  bool Round();
  // Sleeps one round pause, or less when asked to terminate.
  void Pause();

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::mutex FWakeLock;
  std::condition_variable FWake;
  std::chrono::steady_clock::time_point FEventDeadline;
};
