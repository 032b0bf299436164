#include "desktop/message_queue.h"

#include <QMetaObject>
#include <utility>

TMessageQueue::TMessageQueue(QObject* parent) : QObject(parent) {}

TMessageQueue::~TMessageQueue() {
  const std::lock_guard<std::mutex> guard(FLock);
  messagelist.clear();
}

void TMessageQueue::Post(std::function<void()> routine) {
  bool schedule = false;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    messagelist.push_back(std::move(routine));
    schedule = !FScheduled;
    FScheduled = true;
  }
  if (schedule) QMetaObject::invokeMethod(this, &TMessageQueue::Drain, Qt::QueuedConnection);
}

void TMessageQueue::SetExceptionHandler(TExceptionHandler handler) {
  FOnException = std::move(handler);
}

std::size_t TMessageQueue::Pending() const {
  const std::lock_guard<std::mutex> guard(FLock);
  return messagelist.size();
}

void TMessageQueue::Drain() {
  if (FDraining) return;  // a nested event loop: the running drain goes on afterwards
  FDraining = true;
  for (;;) {
    std::function<void()> routine;
    {
      const std::lock_guard<std::mutex> guard(FLock);
      if (messagelist.empty()) {
        FScheduled = false;
        break;
      }
      routine = std::move(messagelist.front());
      messagelist.pop_front();
    }
    try {
      if (routine) routine();
    } catch (...) {
      if (FOnException) FOnException(std::current_exception());
    }
  }
  FDraining = false;
}
