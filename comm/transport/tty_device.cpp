#include "comm/transport/tty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The platform's speed value for a line speed in bits per second.
bool SpeedFor(std::int32_t baud, speed_t& speed) {
#ifdef __APPLE__
  // Speeds are plain numbers here.
  if (baud <= 0) return false;
  speed = static_cast<speed_t>(baud);
  return true;
#else
  struct Speed {
    std::int32_t baud;
    speed_t speed;
  };
  static const Speed kSpeeds[] = {
      {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
      {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
      {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) {
      speed = s.speed;
      return true;
    }
  }
  return false;
#endif
}

}  // namespace

std::string SystemErrorText(int error) {
  char buf[256] = {};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(error, buf, sizeof buf);
#else
  if (strerror_r(error, buf, sizeof buf) != 0) return "error " + std::to_string(error);
  return buf;
#endif
}

int OpenSerialDevice(const std::string& path, std::int32_t baud, int& error, SerialFlowControl flow) {
  error = 0;
  speed_t speed{};
  if (path.empty() || path.find('\0') != std::string::npos || !SpeedFor(baud, speed)) {
    error = path.empty() ? ENOENT : EINVAL;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  termios tio;
  std::memset(&tio, 0, sizeof tio);
  cfmakeraw(&tio);
  // Exactly 8 data bits, receiver on, modem lines ignored: no parity, one
  // stop bit. The speed goes in afterwards because on Linux it shares the
  // control flags.
  tio.c_cflag = CS8 | CREAD | CLOCAL;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  switch (flow) {
    case SerialFlowControl::SfNone:
      break;
    case SerialFlowControl::SfXonXoff:
      // Output only: the device's XOFF stops the driver, its XON restarts it
      // (any other byte does not). The record was zeroed, so the two bytes
      // are named here.
      tio.c_iflag |= IXON;
      tio.c_cc[VSTART] = 0x11;
      tio.c_cc[VSTOP] = 0x13;
      break;
    case SerialFlowControl::SfRtsCts:
#ifdef CRTSCTS
      tio.c_cflag |= CRTSCTS;
      break;
#else
      error = ENOTSUP;
      ::close(fd);
      return -1;
#endif
  }
  if (cfsetspeed(&tio, speed) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsPermanentDeviceError(int error) {
  return error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
}

ChunkWrite WriteChunkToDevice(int fd, const char* data, std::int64_t count, const ChunkWriteHooks& hooks,
                              int& lastResult, int& error) {
  using Clock = std::chrono::steady_clock;
  error = 0;
  lastResult = 0;
  std::int64_t done = 0;
  auto lastProgress = Clock::now();
  while (done < count) {
    if (hooks.keepGoing && !hooks.keepGoing()) return ChunkWrite::CwStopped;
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(count - done));
    lastResult = static_cast<int>(n);
    if (n > 0) {
      done += n;
      lastProgress = Clock::now();
      if (hooks.onWritten) hooks.onWritten(n);
      continue;
    }
    const int err = n < 0 ? errno : EAGAIN;
    if (err == EINTR) continue;
    if (IsPermanentDeviceError(err)) {
      error = err;
      return ChunkWrite::CwFailed;
    }
    if (hooks.stallMs > 0 && Clock::now() - lastProgress >= std::chrono::milliseconds(hooks.stallMs)) {
      error = ETIMEDOUT;
      return ChunkWrite::CwFailed;
    }
    if (hooks.onBufferFull) hooks.onBufferFull(err);
    // Wait for room; an error condition shows up in the next write.
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, hooks.pollMs);
  }
  return ChunkWrite::CwWritten;
}

std::int64_t PendingDeviceOutput(int fd) {
#ifdef TIOCOUTQ
  int pending = 0;
  if (::ioctl(fd, TIOCOUTQ, &pending) == 0 && pending > 0) return pending;
#else
  (void)fd;
#endif
  return 0;
}

DrainOutcome DrainDeviceOutput(int fd, std::int64_t stallMs, const std::function<bool()>& keepGoing) {
#ifdef TIOCOUTQ
  using Clock = std::chrono::steady_clock;
  int pending = 0;
  if (::ioctl(fd, TIOCOUTQ, &pending) != 0) return DrainOutcome::DrDrained;  // cannot tell: not waited for
  int lowest = pending;
  auto lastProgress = Clock::now();
  while (pending > 0) {
    if (keepGoing && !keepGoing()) return DrainOutcome::DrStopped;
    if (Clock::now() - lastProgress >= std::chrono::milliseconds(stallMs)) return DrainOutcome::DrStalled;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::ioctl(fd, TIOCOUTQ, &pending) != 0) return DrainOutcome::DrDrained;
    if (pending < lowest) {
      lowest = pending;
      lastProgress = Clock::now();
    }
  }
  // The driver is empty: what is left is at most the transmitter's own
  // buffer, which tcdrain waits out.
  ::tcdrain(fd);
#else
  (void)fd;
  (void)stallMs;
  (void)keepGoing;
#endif
  return DrainOutcome::DrDrained;
}

void DiscardDeviceOutput(int fd) {
  ::tcflush(fd, TCOFLUSH);
}
