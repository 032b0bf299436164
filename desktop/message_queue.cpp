#include "desktop/message_queue.h"

#include <QMetaObject>
#include <utility>

TMessageQueue::TMessageQueue(QObject* parent) : QObject(parent) {}

TMessageQueue::~TMessageQueue() {
  const std::lock_guard<std::mutex> guard(FLock);
  messagelist.clear();
}

bool TMessageQueue::PostMessage(std::function<void(TMessage&)> routine, std::uint32_t msg,
                                std::int32_t wParam, std::int32_t lParam) {
  bool schedule = false;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    messagelist.push_back(TMyMessage{std::move(routine), TMessage{msg, wParam, lParam, 0}});
    schedule = !FScheduled;
    FScheduled = true;
  }
  if (schedule) QMetaObject::invokeMethod(this, &TMessageQueue::Drain, Qt::QueuedConnection);
  return true;
}

void TMessageQueue::Post(std::function<void()> routine) {
  PostMessage([r = std::move(routine)](TMessage&) {
    if (r) r();
  });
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
    TMyMessage item;
    {
      const std::lock_guard<std::mutex> guard(FLock);
      if (messagelist.empty()) {
        FScheduled = false;
        break;
      }
      item = std::move(messagelist.front());
      messagelist.pop_front();
    }
    try {
      if (item.routine) item.routine(item.msg);
    } catch (...) {
      if (FOnException) FOnException(std::current_exception());
    }
  }
  FDraining = false;
}
