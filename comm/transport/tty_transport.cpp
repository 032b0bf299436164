/*
 * Implements TtyTransport on the tty_device.h helpers. Write turns the stop and the deadline into
 * ChunkWriteHooks and the ChunkWrite outcome into a Result; Read runs its own non-blocking read
 * and poll loop; Unsent, Drain and DiscardUnsent hand the descriptor to the device helpers. Each
 * method loads fd_ once and works on that value; once Close has set it to -1 they fail with "not
 * open" or do nothing.
 */
#include "comm/transport/tty_transport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "comm/transport/tty_device.h"

namespace {

// The longest single wait for the device before the deadline and the stop
// are looked at again.
constexpr int kPollSliceMs = 20;

// A deadline 7 ms away gives 7, one 500 ms away gives 20, one passed gives 0.
int SliceUntil(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TransportClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs));
}

}  // namespace

Result TtyTransport::Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
                           std::chrono::milliseconds stall) {
  const int fd = fd_.load();
  if (fd < 0) return Result::Failure("not open");
  ChunkWriteHooks hooks;
  // The deadline is folded into keepGoing, so CwStopped covers both; the stop is asked again below
  // to tell which one ended it.
  hooks.keepGoing = [&] { return !stop.stop_requested() && TransportClock::now() < deadline; };
  hooks.stallMs = stall.count();
  hooks.onWritten = [this](std::int64_t n) { bytesWritten_.fetch_add(n); };
  int lastResult = 0;
  int error = 0;
  switch (
      WriteChunkToDevice(fd, data.data(), static_cast<std::int64_t>(data.size()), hooks, lastResult, error)) {
    case ChunkWrite::CwWritten:
      return Result::Success();
    case ChunkWrite::CwStopped:
      return Result::Failure(stop.stop_requested() ? "write stopped" : "write timed out");
    case ChunkWrite::CwFailed:
      break;
  }
  // The stall check in WriteChunkToDevice sets ETIMEDOUT; it is reported with kTransportStalled so
  // a device that took nothing stands apart from other errors.
  if (error == ETIMEDOUT) return Result::Failure("write timed out", kTransportStalled);
  return Result::Failure(SystemErrorText(error));
}

Result TtyTransport::Read(std::string& out, std::size_t max, Deadline deadline) {
  const int fd = fd_.load();
  if (fd < 0) return Result::Failure("not open");
  // The first read that returns anything ends the call, so the result may be shorter than max.
  std::string buffer(max, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer, 0, static_cast<std::size_t>(n));
      return Result::Success();
    }
    // Nothing there (0 with VMIN 0), EAGAIN or EINTR falls through to the deadline check; a passed
    // deadline is a success with nothing appended.
    if (n < 0 && IsPermanentDeviceError(errno)) return Result::Failure(SystemErrorText(errno));
    if (TransportClock::now() >= deadline) return Result::Success();
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, SliceUntil(deadline));
  }
}

void TtyTransport::Close() {
  // exchange gives the descriptor to one caller only, so it is closed once even if Close runs
  // twice.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

std::int64_t TtyTransport::Unsent() const {
  const int fd = fd_.load();
  return fd >= 0 ? PendingDeviceOutput(fd) : 0;
}

Result TtyTransport::Drain(std::chrono::milliseconds stall, const orvex::stop_token& stop) {
  const int fd = fd_.load();
  if (fd < 0) return Result::Success();
  // Only a stop ends the wait early; the stall limit is the caller's.
  switch (DrainDeviceOutput(fd, stall.count(), [&] { return !stop.stop_requested(); })) {
    case DrainOutcome::DrDrained:
      return Result::Success();
    case DrainOutcome::DrStopped:
      return Result::Cancel();
    case DrainOutcome::DrStalled:
      break;
  }
  return Result::Failure("the device took no data", kTransportStalled);
}

void TtyTransport::DiscardUnsent() {
  const int fd = fd_.load();
  if (fd >= 0) DiscardDeviceOutput(fd);
}

ResultWith<std::unique_ptr<ByteTransport>> OpenTtyLine(const std::string& path, std::int32_t baud,
                                                       SerialFlowControl flow) {
  int error = 0;
  const int fd = OpenSerialDevice(path, baud, error, flow);
  if (fd < 0)
    return ResultWith<std::unique_ptr<ByteTransport>>::From(Result::Failure(SystemErrorText(error)));
  return ResultWith<std::unique_ptr<ByteTransport>>::Success(std::make_unique<TtyTransport>(fd));
}
