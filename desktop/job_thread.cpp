/*
 * Runs each job on a new std::thread and posts its end back through the MessageQueue. There the
 * thread is joined and busy_ is cleared before done runs.
 */
#include "desktop/job_thread.h"

#include <utility>

#include "desktop/message_queue.h"

JobThread::~JobThread() {
  if (worker_.joinable()) worker_.join();
}

bool JobThread::Start(std::function<void()> work, std::function<void()> done) {
  if (busy_) return false;
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  worker_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
    work();
    queue_.Post([this, done = std::move(done)] {
      if (worker_.joinable()) worker_.join();
      busy_ = false;
      if (done) done();
    });
  });
  return true;
}
