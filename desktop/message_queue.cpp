/*
 * Hands routines from any thread to the user-interface thread. Post appends under the lock and
 * queues a Drain through the event loop only when none is pending. Drain pops routines one by one
 * and runs each outside the lock until the list is empty.
 */
#include "desktop/message_queue.h"

#include <QMetaObject>
#include <utility>

MessageQueue::MessageQueue(QObject* parent) : QObject(parent) {}

MessageQueue::~MessageQueue() {
  const std::lock_guard<std::mutex> guard(lock_);
  messagelist_.clear();
}

void MessageQueue::Post(std::function<void()> routine) {
  bool schedule = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    messagelist_.push_back(std::move(routine));
    // Only a Post that finds scheduled_ false queues a Drain; later posts ride on that one.
    schedule = !scheduled_;
    scheduled_ = true;
  }
  if (schedule) QMetaObject::invokeMethod(this, &MessageQueue::Drain, Qt::QueuedConnection);
}

void MessageQueue::SetExceptionHandler(ExceptionHandler handler) {
  onException_ = std::move(handler);
}

std::size_t MessageQueue::Pending() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return messagelist_.size();
}

void MessageQueue::Drain() {
  if (draining_) return;  // a nested event loop: the running drain goes on afterwards
  draining_ = true;
  for (;;) {
    std::function<void()> routine;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (messagelist_.empty()) {
        // Cleared in the same locked step as the empty check, so any Post after it queues a fresh
        // Drain.
        scheduled_ = false;
        break;
      }
      routine = std::move(messagelist_.front());
      messagelist_.pop_front();
    }
    // Runs outside the lock, so a routine may itself Post without deadlock.
    try {
      if (routine) routine();
    } catch (...) {
      if (onException_) onException_(std::current_exception());
    }
  }
  draining_ = false;
}
