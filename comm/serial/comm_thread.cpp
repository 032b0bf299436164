#include "comm/serial/comm_thread.h"

#include <exception>
#include <stdexcept>

#include "settings/log.h"

TCommThread::~TCommThread() {
  Terminate();
  WaitFor();
}

void TCommThread::Start() {
  if (Started()) return;
  FThread = std::thread([this] { Execute(); });
}

void TCommThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FWakeLock);
    FTerminated.store(true);
  }
  FWake.notify_all();
}

void TCommThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TCommThread::Pause() {
  std::unique_lock<std::mutex> lock(FWakeLock);
  FWake.wait_for(lock, kRoundPause, [this] { return FTerminated.load(); });
}

void TCommThread::Execute() {
  if (FAtStart) FAtStart();
  for (;;) {
    Pause();
    if (Terminated() || (FGone && FGone())) return;
    try {
      if (!FRound(*this)) return;
    } catch (const std::exception&) {
      ReportWorkerException("TCommThread.execute", std::runtime_error("Error reading from serial port"));
    } catch (...) {
      return;  // not an ordinary error: the worker ends
    }
  }
}
