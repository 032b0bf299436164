/*
 * Serial mode: Open creates a pseudo-terminal pair, sets the slave end to raw mode and exposes its
 * path, and Open must succeed before Run. Run reads whatever a client writes to that path and
 * passes it to the report. When any slow-cutter setting is given, Run also feeds a SlowCutter that
 * models a buffer, a consumption rate and XON/XOFF or RTS/CTS flow control, and paces reads by the
 * line rate. The loop runs until the shared stop flag is set, either by a signal or by its own
 * end-of-job check.
 */
#include "pty_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "slow_cutter.h"

PtyRecorder::PtyRecorder(const SimOptions& options, SimReport& report, std::atomic<bool>& stop)
    : options_(options), report_(report), stop_(stop) {}

PtyRecorder::~PtyRecorder() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool PtyRecorder::Open(std::string& error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  // grantpt and unlockpt must both succeed before another process can open the slave path; the
  // message carries errno from whichever call failed.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ::ptsname(master_);
  if (!name) {
    error = std::string("ptsname: ") + std::strerror(errno);
    return false;
  }
  path_ = name;
  slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
  // Raw mode keeps the terminal line discipline from translating or echoing the command bytes.
  if (slave_ >= 0) {
    termios t{};
    if (::tcgetattr(slave_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slave_, TCSANOW, &t);
    }
  }
  return true;
}

namespace {

// 38400 bit/s at 10 bits per byte.
constexpr std::int64_t kLineBytesPerSecond = 3840;

// Whether the sender's line settings make it stop for this handshake.
bool SenderHonoursStop(int master, SimHandshake handshake) {
  termios t{};
  if (::tcgetattr(master, &t) != 0) return false;
  switch (handshake) {
    case SimHandshake::ShXonXoff:
      // The master's termios shows whether the client enabled IXON or CRTSCTS on its end.
      return (t.c_iflag & IXON) != 0;
    case SimHandshake::ShRtsCts:
      return (t.c_cflag & CRTSCTS) != 0;
    case SimHandshake::ShNone:
      break;
  }
  return false;
}

}  // namespace

void PtyRecorder::Run() {
  using Clock = std::chrono::steady_clock;
  const SlowCutterConfig& slow = options_.slow;
  // Any of consume rate, buffer or handshake turns on pacing and the per-second reports; a line
  // rate on its own does not.
  const bool slowCutter = slow.consumeRate > 0 || slow.buffer > 0 || slow.handshake != SimHandshake::ShNone;
  SlowCutter cutter(slow, Clock::now());
  bool gotData = false;
  Clock::time_point lastData{};
  Clock::time_point nextReport = Clock::now() + std::chrono::seconds(1);
  const double lineRate = static_cast<double>(slow.lineRate > 0 ? slow.lineRate : kLineBytesPerSecond);
  double lineCredit = 0;
  Clock::time_point lastLine = Clock::now();
  char chunk[4096];
  while (!stop_.load()) {
    const auto now = Clock::now();
    cutter.Consume(now);
    if (const auto answer = cutter.Answer(now)) {
      if (::write(master_, &*answer, 1) != 1)
        report_.Line(std::string("serial answer failed: ") + std::strerror(errno));
    }
    if (slowCutter && now >= nextReport) {
      report_.Line("serial buffer " + std::to_string(cutter.Held()) + " " + cutter.Summary());
      nextReport = now + std::chrono::seconds(1);
    }
    // A job has ended when nothing arrived for the job gap and the cutter
    // has worked through its buffer.
    if (options_.exitAfterJob && gotData && cutter.Held() == 0 &&
        Clock::now() - lastData > std::chrono::milliseconds(JobGapMs(options_))) {
      if (slowCutter) report_.Line("serial summary " + cutter.Summary());
      report_.Line("job complete");
      stop_.store(true);
      break;
    }
    std::size_t room = sizeof chunk;
    if (slowCutter) {
      // The line carries bytes at its rate; a stop holds it only where the
      // sender's line settings honour it (a pseudo-terminal's settings are
      // those of both ends), as a real UART does.
      lineCredit = std::min(lineCredit + std::chrono::duration<double>(now - lastLine).count() * lineRate,
                            std::max(1.0, lineRate / 100));
      lastLine = now;
      // While stopped and honoured, the credit is zeroed on each pass so nothing is read; if the
      // sender has not set IXON or CRTSCTS, bytes keep arriving and the SlowCutter counts them.
      if (cutter.Stopped() && SenderHonoursStop(master_, cutter.Handshake())) lineCredit = 0;
      room = std::min(room, static_cast<std::size_t>(lineCredit));
      if (room == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
    }
    pollfd p{master_, POLLIN, 0};
    // In slow mode a 2 ms poll keeps the credit and consumption clock fine-grained; otherwise 100
    // ms only limits how late a stop request is noticed.
    if (::poll(&p, 1, slowCutter ? 2 : 100) <= 0) continue;
    const ssize_t n = ::read(master_, chunk, room);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        report_.Line(std::string("serial error ") + std::strerror(errno));
        stop_.store(true);
      }
      if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no client yet
      continue;
    }
    // n never exceeds room, and in slow mode room never exceeds the credit, so the credit stays at
    // zero or above.
    lineCredit -= static_cast<double>(n);
    cutter.Arrive(n, Clock::now());
    report_.Data(chunk, static_cast<std::size_t>(n));
    if (!slowCutter) report_.Line("serial " + std::to_string(n) + " bytes");
    gotData = true;
    lastData = Clock::now();
  }
  // With --exit-after-job the summary was already printed by the end-of-job check, so it is
  // printed here only for that case's absence.
  if (slowCutter && !options_.exitAfterJob) report_.Line("serial summary " + cutter.Summary());
}
