#pragma once
// The main window's message queue: routines posted from any thread run on the
// user-interface thread one at a time, in posting order, each exactly once.
// Draining is started through Qt's own event loop (one queued call whenever
// the queue goes from empty to filled), so an idle queue costs nothing.
//
// A routine that throws is handed to the exception handler and the routines
// after it still run. A routine that opens a nested event loop (a modal
// dialog) does not let the next routine start inside it: the outer drain
// carries on once it returns. Routines still queued when the queue is
// destroyed are dropped without running.

#include <QObject>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class MessageQueue : public QObject {
  Q_OBJECT
 public:
  using ExceptionHandler = std::function<void(std::exception_ptr)>;

  // The queue lives on the thread that creates it (the user-interface thread).
  explicit MessageQueue(QObject* parent = nullptr);
  ~MessageQueue() override;

  // Appends routine; callable from any thread, never blocks on a routine and
  // never runs it on the caller's thread.
  void Post(std::function<void()> routine);

  // Where an exception escaping a routine goes (default: dropped).
  void SetExceptionHandler(ExceptionHandler handler);

  // Routines waiting to run.
  std::size_t Pending() const;

 private:
  // Runs queued routines until the queue is empty.
  void Drain();

  mutable std::mutex lock_;  // guards messagelist and scheduled_
  std::deque<std::function<void()>> messagelist_;
  bool scheduled_ = false;  // a Drain call is on its way through the event loop
  bool draining_ = false;   // user-interface thread only
  ExceptionHandler onException_;
};
