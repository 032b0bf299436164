#pragma once
// Runs one job at a time on a worker thread and hands its end to the
// user-interface thread through the message queue, so a window never waits
// for a job and never pumps events.

#include <functional>
#include <thread>

class MessageQueue;

class JobThread {
 public:
  explicit JobThread(MessageQueue& queue) : queue_(queue) {}
  // Waits for a job still running (only at shutdown, after it was told to stop).
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Starts work on a worker thread; when it has returned, done runs on the
  // user-interface thread. False (and nothing starts) while a job runs.
  // work must not throw.
  bool Start(std::function<void()> work, std::function<void()> done);
  // A job has been started and its done routine has not run yet (user-interface thread).
  bool Busy() const { return busy_; }

 private:
  MessageQueue& queue_;
  std::thread worker_;
  bool busy_ = false;
};
