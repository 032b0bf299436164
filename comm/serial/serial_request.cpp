// The message-level operations of Serial: sending a whole text in paced
// chunks, reading a reply line, request-then-reply with retries and emptying
// stale input. All run on the port's owner thread while the worker thread
// fills the input queue.

#include "comm/serial/serial_request.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "comm/framing.h"
#include "geometry/utils.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "settings/text_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kCR = 13;
constexpr std::uint8_t kLF = 10;
constexpr auto kPollPause = std::chrono::milliseconds(50);
constexpr auto kTxPollStep = std::chrono::milliseconds(10);
// The most bytes written at once; a line without flow control pauses after each.
constexpr std::size_t kChunkSize = 4000;
// A job's progress is reported once per this many bytes written.
constexpr std::size_t kProgressStep = 1000;
// The pause before a request is tried again ("00:00:00.32").
constexpr auto kRetryPause = std::chrono::milliseconds(320);
constexpr auto kRetryPauseStep = std::chrono::milliseconds(16);

std::int64_t ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Runs a routine when the scope ends, however it ends.
class OnScopeExit {
 public:
  explicit OnScopeExit(std::function<void()> f) : routine_(std::move(f)) {}
  ~OnScopeExit() {
    if (routine_) routine_();
  }
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  std::function<void()> routine_;
};

}  // namespace

std::string ExitLoopReasonName(LoopExitReason reason) {
  switch (reason) {
    case ELTimeout:
      return "Timeout";
    case ELTooManyChars:
      return "TooManyChars";
    case ELLineFeedReceived:
      return "CRReceived";
  }
  return "Timeout";
}

// --- sending ----------------------------------------------------------------------

Result Serial::SendMessage(const std::string& message, TransferKind kind, orvex::stop_token stop,
                           const ProgressCallback& progress) {
  StopScope stopScope(*this, stop);
  if (StopRequested()) return Result::Cancel();
  // A line that failed is not used again: start from a fresh open.
  if (deviceFailed_.load()) ClosePort();
  RestartIdleTimer();
  if (!openOK_.load()) {
    RaiseLogMessage("not open>" + message, true);
    errorOccurred_.store(true);
    ++errorCount_;
    const std::string why = OpenError();
    return Result::Failure(why.empty() ? "port " + port_ + " is not open" : why);
  }

  const auto n = static_cast<std::int64_t>(message.size());
  const bool isJob = kind == TransferKind::Job;
  if (isJob) ReportProgress(progress, "send", 0);
  // Progress counts the bytes that have left the driver, not those written;
  // the whole is reported only once everything has gone out.
  const std::int64_t writtenBefore = BytesAccepted();
  auto reportWritten = [&] {
    if (isJob && n > 0)
      ReportProgress(
          progress, "send",
          static_cast<double>(std::min(BytesOnTheLine() - writtenBefore, n - 1)) / static_cast<double>(n));
  };

  // The idle timer must not close the port in the middle of a send.
  const bool savedAutoClose = autoClose_.load();
  autoClose_.store(false);
  OnScopeExit restore([&] {
    autoClose_.store(savedAutoClose);
    if (StopRequested()) ClosePort();
  });

  // Why the send cannot go on, if it cannot.
  auto stopReason = [&]() -> std::optional<Result> {
    if (StopRequested()) return Result::Cancel();
    if (PortAbsent()) {
      errorOccurred_.store(true);
      return Result::Failure("port " + port_ + " is not present");
    }
    if (deviceFailed_.load()) {
      if (!stalled_.load()) return Result::Failure(DeviceError());
      const std::int64_t taken = std::clamp<std::int64_t>(BytesOnTheLine() - writtenBefore, 0, n);
      return Result::Failure(StalledLineReason(port_, lineOptions_.stallTimeout, taken, n));
    }
    return std::nullopt;
  };

  // Chunks of the framed text, each followed by its pause: the pacing of a
  // line without flow control.
  const std::string framed = FramedText(message, kind);
  std::optional<Result> stopped;
  for (std::size_t at = 0; at < framed.size() && !stopped; at += kChunkSize) {
    // A chunk goes out without a break, in steps that report the progress.
    const std::string_view chunk = std::string_view(framed).substr(at, kChunkSize);
    for (std::size_t step = 0; step < chunk.size(); step += kProgressStep) {
      if ((stopped = stopReason())) break;
      WriteChunk(chunk.substr(step, kProgressStep), step == 0 ? chunk.size() : 0);
      reportWritten();
    }
    if (stopped) break;
    ChunkPause();
    RunPendingTasksIfDue();
  }
  if (!stopped) stopped = stopReason();
  autoClose_.store(savedAutoClose);

  if (!stopped) {
    const std::string line = SentMessageLogLine(message);
    if (!(log_ && RaiseLogMessage(line, true))) Logout().AddToLog(line, true, true);
    RestartIdleTimer();
    stopped = stopReason();
  }
  // Delivered means the line has sent it: a cutter that holds the line
  // stopped at the very end fails the send like one that stops midway.
  if (!stopped && isJob && !DrainLine()) stopped = stopReason();

  if (!stopped) {
    if (isJob) ReportProgress(progress, "send", 1.0);
    return Result::Success();
  }
  // What the driver still holds must never reach the cutter as the tail of
  // a broken job: closing discards it.
  if (stopped->IsFailed() && !PortAbsent()) ClosePort();
  if (stopped->IsCanceled()) ClosePort();
  return *stopped;
}

void Serial::ChunkPause() {
  // Without flow control the only pacing of the line: after a chunk has been
  // written the cutter gets the whole chunk pause to take it in. With flow
  // control the cutter paces the line itself.
  const auto start = Clock::now();
  const std::int64_t limitMs = ChunkPauseMs();
  while (txFull_.load()) {
    RunPendingTasksIfDue();
    if (StopRequested() || deviceFailed_.load()) break;
    if (PortAbsent()) {
      errorOccurred_.store(true);
      break;
    }
    const std::int64_t left = limitMs - ElapsedMs(start);
    if (left < 0) break;
    std::this_thread::sleep_for(std::min(kTxPollStep, std::chrono::milliseconds(left + 1)));
  }
  txFull_.store(false);
}

// --- replies ----------------------------------------------------------------------

std::string Serial::GetResponse(std::int32_t len, orvex::stop_token stop) {
  StopScope stopScope(*this, stop);
  exitloopReason_ = ELLineFeedReceived;
  std::string result;
  if (PortNone() || StopRequested()) return result;
  if (PortAbsent()) {
    errorOccurred_.store(true);
    return result;
  }

  LoopExitReason reason = ELTimeout;
  std::int32_t count = 0;
  std::uint8_t last = 0;
  auto start = Clock::now();
  auto current = start;
  RestartIdleTimer();
  if (!openOK_.load()) {
    RaiseLogMessage(": not open <", true);
    errorOccurred_.store(true);
    ++errorCount_;
    return result;
  }

  const auto limit = std::chrono::milliseconds(ReadTimeoutMs());
  // Cancel or exit closes the port; absence only counts as an error.
  auto mustLeave = [this] {
    if (StopRequested()) {
      ClosePort();
      return true;
    }
    if (PortAbsent()) {
      errorOccurred_.store(true);
      return true;
    }
    return false;
  };

  while (start + limit > current && count < len && last != kCR) {
    if (mustLeave()) return result;
    RestartIdleTimer();
    current = Clock::now();
    const int byte = commInput_->GetByte();
    if (mustLeave()) return result;
    if (byte >= 0) {
      start = current = Clock::now();  // the time-out counts from the last byte
      last = static_cast<std::uint8_t>(byte);
      if (!binary_) {
        if (byte == kLF) continue;
        if (byte == kCR) {
          reason = ELLineFeedReceived;
          continue;
        }
      } else {
        last = 0;  // CR is an ordinary byte here
      }
      result += static_cast<char>(byte);
      ++count;
      if (count >= len) {
        // A binary reply of the expected length is complete; a text reply
        // that long without its CR is an error.
        reason = ELTooManyChars;
        if (!binary_) {
          errorOccurred_.store(true);
          ++errorCount_;
        }
        break;
      }
    } else {
      std::this_thread::sleep_for(kPollPause);
      RunPendingTasksIfDue();
      if (mustLeave()) return result;
      current = Clock::now();
    }
  }

  if (reason == ELTimeout) {
    errorOccurred_.store(true);
    ++errorCount_;
  }
  const std::string logText = binary_ ? std::to_string(count) + " binary bytes received" : result;
  if (mustLeave()) return result;
  exitloopReason_ = reason;
  const std::string name = ExitLoopReasonName(reason);
  if (!(log_ && RaiseLogMessage(":" + name + "<" + logText, true)))
    Logout().AddToLog(":" + name + "<" + PrintableString(logText), true, true);
  return result;
}

std::string Serial::SendResponse(const std::string& message, std::int32_t len, orvex::stop_token stop) {
  StopScope stopScope(*this, stop);
  const bool savedError = errorOccurred_.load();
  errorOccurred_.store(true);
  if (StopRequested() || PortAbsent()) return {};
  errorOccurred_.store(savedError);
  if (PortNone()) return {};

  RestartIdleTimer();
  const bool savedTerminal = terminal_.load();
  terminal_.store(false);  // the reply must not be eaten by the terminal
  if (!noClear_) EmptyBuffer();

  const Result sent = SendMessage(message, TransferKind::Command);
  if (StopRequested()) return {};
  if (PortAbsent()) {
    errorOccurred_.store(true);
    return {};
  }
  if (sent.status == ResultStatus::Failed) {
    errorOccurred_.store(true);  // nothing to wait for: the request never arrived
    terminal_.store(savedTerminal);
    return {};
  }
  std::string result = GetResponse(len);

  if (!StopRequested()) {
    if (PortAbsent()) {
      errorOccurred_.store(true);
    } else {
      terminal_.store(savedTerminal);
      if (!noClear_) EmptyBuffer();
    }
  }
  return result;
}

std::string Serial::GetResponseRetry(std::int32_t len, orvex::stop_token stop) {
  StopScope stopScope(*this, stop);
  const std::int32_t savedCount = errorCount_.load();
  std::string result;
  for (std::int32_t attempt = 0; attempt < retryCount_; ++attempt) {
    errorOccurred_.store(false);
    errorCount_.store(savedCount);
    result = GetResponse(len);
    if (!errorOccurred_.load()) break;
    ClosePort();  // the next attempt reopens it
    PauseFor(kRetryPause, kRetryPauseStep);
  }
  return result;
}

std::string Serial::SendResponseRetry(const std::string& msg, std::int32_t len, orvex::stop_token stop) {
  StopScope stopScope(*this, stop);
  const std::int32_t savedCount = errorCount_.load();
  std::string result;
  for (std::int32_t attempt = 0; attempt < retryCount_; ++attempt) {
    errorOccurred_.store(false);
    errorCount_.store(savedCount);
    try {
      result = SendResponse(msg, len);
    } catch (const std::exception&) {
      errorOccurred_.store(true);
    }
    if (StopRequested()) break;
    if (!errorOccurred_.load()) break;
    ClosePort();
    PauseFor(kRetryPause, kRetryPauseStep);
  }
  return result;
}

void Serial::EmptyBuffer() {
  while (ReadComm()) {
  }
  std::string collected;
  for (;;) {
    RunPendingTasksIfDue();
    if (StopRequested()) break;
    if (PortAbsent()) {
      errorOccurred_.store(true);
      break;
    }
    const int byte = commInput_->GetByte();
    if (byte < 0) break;
    collected += static_cast<char>(byte);
  }
  if (!collected.empty() && collected != "\n")
    Logout().AddToLog("empty buffer(ignored)>" + PrintableString(collected), true, true);
}
