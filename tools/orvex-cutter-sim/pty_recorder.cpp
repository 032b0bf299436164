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

TPtyRecorder::TPtyRecorder(const TSimOptions& options, TSimReport& report, std::atomic<bool>& stop)
    : FOptions(options), FReport(report), FStop(stop) {}

TPtyRecorder::~TPtyRecorder() {
  if (FSlave >= 0) ::close(FSlave);
  if (FMaster >= 0) ::close(FMaster);
}

bool TPtyRecorder::Open(std::string& error) {
  FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ::ptsname(FMaster);
  if (!name) {
    error = std::string("ptsname: ") + std::strerror(errno);
    return false;
  }
  FPath = name;
  FSlave = ::open(FPath.c_str(), O_RDWR | O_NOCTTY);
  if (FSlave >= 0) {
    termios t{};
    if (::tcgetattr(FSlave, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(FSlave, TCSANOW, &t);
    }
  }
  return true;
}

namespace {

// 38400 bit/s at 10 bits per byte.
constexpr std::int64_t kLineBytesPerSecond = 3840;

// Whether the sender's line settings make it stop for this handshake.
bool SenderHonoursStop(int master, TSimHandshake handshake) {
  termios t{};
  if (::tcgetattr(master, &t) != 0) return false;
  switch (handshake) {
    case TSimHandshake::SH_XonXoff:
      return (t.c_iflag & IXON) != 0;
    case TSimHandshake::SH_RtsCts:
      return (t.c_cflag & CRTSCTS) != 0;
    case TSimHandshake::SH_None:
      break;
  }
  return false;
}

}  // namespace

void TPtyRecorder::Run() {
  using TClock = std::chrono::steady_clock;
  const TSlowCutterConfig& slow = FOptions.slow;
  const bool slowCutter = slow.consumeRate > 0 || slow.buffer > 0 || slow.handshake != TSimHandshake::SH_None;
  TSlowCutter cutter(slow, TClock::now());
  bool gotData = false;
  TClock::time_point lastData{};
  TClock::time_point nextReport = TClock::now() + std::chrono::seconds(1);
  const double lineRate = static_cast<double>(slow.lineRate > 0 ? slow.lineRate : kLineBytesPerSecond);
  double lineCredit = 0;
  TClock::time_point lastLine = TClock::now();
  char chunk[4096];
  while (!FStop.load()) {
    const auto now = TClock::now();
    cutter.Consume(now);
    if (const auto answer = cutter.Answer(now)) {
      if (::write(FMaster, &*answer, 1) != 1)
        FReport.Line(std::string("serial answer failed: ") + std::strerror(errno));
    }
    if (slowCutter && now >= nextReport) {
      FReport.Line("serial buffer " + std::to_string(cutter.Held()) + " " + cutter.Summary());
      nextReport = now + std::chrono::seconds(1);
    }
    // A job has ended when nothing arrived for the job gap and the cutter
    // has worked through its buffer.
    if (FOptions.exitAfterJob && gotData && cutter.Held() == 0 &&
        TClock::now() - lastData > std::chrono::milliseconds(JobGapMs(FOptions))) {
      if (slowCutter) FReport.Line("serial summary " + cutter.Summary());
      FReport.Line("job complete");
      FStop.store(true);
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
      if (cutter.Stopped() && SenderHonoursStop(FMaster, cutter.Handshake())) lineCredit = 0;
      room = std::min(room, static_cast<std::size_t>(lineCredit));
      if (room == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
    }
    pollfd p{FMaster, POLLIN, 0};
    if (::poll(&p, 1, slowCutter ? 2 : 100) <= 0) continue;
    const ssize_t n = ::read(FMaster, chunk, room);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        FReport.Line(std::string("serial error ") + std::strerror(errno));
        FStop.store(true);
      }
      if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no client yet
      continue;
    }
    lineCredit -= static_cast<double>(n);
    cutter.Arrive(n, TClock::now());
    FReport.Data(chunk, static_cast<std::size_t>(n));
    if (!slowCutter) FReport.Line("serial " + std::to_string(n) + " bytes");
    gotData = true;
    lastData = TClock::now();
  }
  if (slowCutter && !FOptions.exitAfterJob) FReport.Line("serial summary " + cutter.Summary());
}
