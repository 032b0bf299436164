/*
 * Runs the serial reader loop on its own std::thread, doing one round after each kRoundPause. The
 * loop ends on Terminate, when the port is missing, or when a round fails. Terminate and Pause
 * share FWakeLock and FWake, so a termination request cuts the current pause short.
 */
#include "comm/comm_thread.h"

#include <exception>
#include <stdexcept>

#include "comm/serial.h"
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
    // The flag is set under the lock so that Pause cannot check it and then miss the notify.
    FTerminated.store(true);
  }
  FWake.notify_all();
}

void TCommThread::WaitFor() {
  // Joining from the thread itself is skipped, because std::thread::join would throw there.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TCommThread::Pause() {
  std::unique_lock<std::mutex> lock(FWakeLock);
  FWake.wait_for(lock, kRoundPause, [this] { return FTerminated.load(); });
}

void TCommThread::Execute() {
  if (FSerial) FSerial->FTerminalScreen.ResetParams();
  for (;;) {
    // The pause comes before the round, so the first round runs one kRoundPause after Start.
    Pause();
    if (Terminated() || !FSerial || FSerial->PortAbsent()) return;
    try {
      if (!Round()) return;
    } catch (const std::exception&) {
      // An ordinary exception is logged, and the loop goes on with the next round.
      ReportWorkerException("TCommThread.execute", std::runtime_error("Error reading from serial port"));
    } catch (...) {
      return;  // not an ordinary error: the worker ends
    }
  }
}

bool TCommThread::Round() {
  TSerial& s = *FSerial;
  if (s.portnone() || !s.LineOpen()) return true;
  auto stopped = [&] { return s.StopRequested() || s.PortAbsent(); };

  // Everything that arrived goes to the input queue.
  while (!stopped() && s.read_comm()) {
  }

  if (s.FTerminal.load() && s.Memo() && s.MemoLock() && !s.FCommInput->empty()) {
    s.restartIdleTimer();
    for (;;) {
      if (Terminated() || s.PortAbsent()) return false;
      if (!s.FTerminal.load()) break;
      const int ch = s.FCommInput->get_byte();
      // A negative byte means the queue is empty, which ends the feed until the next round.
      if (ch < 0) break;
      s.doterminal(ch);
    }
  }

  if (s.FIdleTimer.TakeExpiry()) s.PostIdleTimerTick();
  return true;
}
