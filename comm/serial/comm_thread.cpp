/*
 * Runs the reader loop on its own thread. Each turn pauses, checks terminate and gone, then runs
 * one round, until a round returns false or an exception that is not a std::exception escapes.
 */
#include "comm/serial/comm_thread.h"

#include <exception>
#include <stdexcept>

#include "settings/log.h"

CommThread::~CommThread() {
  Terminate();
  WaitFor();
}

void CommThread::Start() {
  if (Started()) return;
  thread_ = std::thread([this] { Execute(); });
}

void CommThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    terminated_.store(true);
  }
  wake_.notify_all();
}

void CommThread::WaitFor() {
  // Joining from the worker thread itself would throw std::system_error, so a destructor run there
  // skips the join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CommThread::Pause() {
  std::unique_lock<std::mutex> lock(wakeLock_);
  // The predicate lets Terminate end the pause at once; terminated_ is set under wakeLock_, so its
  // notify cannot fall between the check and the wait.
  wake_.wait_for(lock, kRoundPause, [this] { return terminated_.load(); });
}

void CommThread::Execute() {
  if (atStart_) atStart_();
  for (;;) {
    Pause();
    if (Terminated() || (gone_ && gone_())) return;
    try {
      if (!round_(*this)) return;
    } catch (const std::exception&) {
      // An ordinary exception is reported and the loop carries on with the next round.
      ReportWorkerException("TCommThread.execute", std::runtime_error("Error reading from serial port"));
    } catch (...) {
      return;  // not an ordinary error: the worker ends
    }
  }
}
