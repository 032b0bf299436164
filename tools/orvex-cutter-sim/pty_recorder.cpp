#include "pty_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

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

void TPtyRecorder::Run() {
  using TClock = std::chrono::steady_clock;
  bool gotData = false;
  TClock::time_point lastData{};
  char chunk[4096];
  while (!FStop.load()) {
    if (FOptions.exitAfterJob && gotData &&
        TClock::now() - lastData > std::chrono::milliseconds(JobGapMs(FOptions))) {
      FReport.Line("job complete");
      FStop.store(true);
      break;
    }
    pollfd p{FMaster, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(FMaster, chunk, sizeof chunk);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
        FReport.Line(std::string("serial error ") + std::strerror(errno));
        FStop.store(true);
      }
      continue;
    }
    FReport.Data(chunk, static_cast<std::size_t>(n));
    FReport.Line("serial " + std::to_string(n) + " bytes");
    gotData = true;
    lastData = TClock::now();
  }
}
