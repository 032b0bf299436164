// The message-level operations of TSerial: sending a whole text in paced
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

using TClock = std::chrono::steady_clock;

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

std::int64_t ElapsedMs(TClock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - since).count();
}

// Runs a routine when the scope ends, however it ends.
class TOnScopeExit {
 public:
  explicit TOnScopeExit(std::function<void()> f) : FRoutine(std::move(f)) {}
  ~TOnScopeExit() {
    if (FRoutine) FRoutine();
  }
  TOnScopeExit(const TOnScopeExit&) = delete;
  TOnScopeExit& operator=(const TOnScopeExit&) = delete;

 private:
  std::function<void()> FRoutine;
};

}  // namespace

std::string ExitLoopReasonName(TExitLoopReason reason) {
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

Result TSerial::send_message(const std::string& message, TransferKind kind, orvex::stop_token stop,
                             const ProgressCallback& progress) {
  TStopScope stopScope(*this, stop);
  if (StopRequested()) return Result::Cancel();
  // A line that failed is not used again: start from a fresh open.
  if (FDeviceFailed.load()) close_port();
  restartIdleTimer();
  if (!FOpenOK.load()) {
    RaiseLogMessage("not open>" + message, true);
    FErrorOccurred.store(true);
    ++FErrorCount;
    const std::string why = OpenError();
    return Result::Failure(why.empty() ? "port " + Fport + " is not open" : why);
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
  const bool savedAutoClose = FAutoClose.load();
  FAutoClose.store(false);
  TOnScopeExit restore([&] {
    FAutoClose.store(savedAutoClose);
    if (StopRequested()) close_port();
  });

  // Why the send cannot go on, if it cannot.
  auto stopReason = [&]() -> std::optional<Result> {
    if (StopRequested()) return Result::Cancel();
    if (PortAbsent()) {
      FErrorOccurred.store(true);
      return Result::Failure("port " + Fport + " is not present");
    }
    if (FDeviceFailed.load()) {
      if (!FStalled.load()) return Result::Failure(DeviceError());
      const std::int64_t taken = std::clamp<std::int64_t>(BytesOnTheLine() - writtenBefore, 0, n);
      return Result::Failure(StalledLineReason(Fport, FLine.stallTimeout, taken, n));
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
  FAutoClose.store(savedAutoClose);

  if (!stopped) {
    const std::string line = SentMessageLogLine(message);
    if (!(Flog && RaiseLogMessage(line, true))) logout().AddToLog(line, true, true);
    restartIdleTimer();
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
  if (stopped->IsFailed() && !PortAbsent()) close_port();
  if (stopped->IsCanceled()) close_port();
  return *stopped;
}

void TSerial::ChunkPause() {
  // Without flow control the only pacing of the line: after a chunk has been
  // written the cutter gets the whole chunk pause to take it in. With flow
  // control the cutter paces the line itself.
  const auto start = TClock::now();
  const std::int64_t limitMs = ChunkPauseMs();
  while (FTxFull.load()) {
    RunPendingTasksIfDue();
    if (StopRequested() || FDeviceFailed.load()) break;
    if (PortAbsent()) {
      FErrorOccurred.store(true);
      break;
    }
    const std::int64_t left = limitMs - ElapsedMs(start);
    if (left < 0) break;
    std::this_thread::sleep_for(std::min(kTxPollStep, std::chrono::milliseconds(left + 1)));
  }
  FTxFull.store(false);
}

// --- replies ----------------------------------------------------------------------

std::string TSerial::get_response(std::int32_t len, orvex::stop_token stop) {
  TStopScope stopScope(*this, stop);
  FExitloopReason = ELLineFeedReceived;
  std::string result;
  if (portnone() || StopRequested()) return result;
  if (PortAbsent()) {
    FErrorOccurred.store(true);
    return result;
  }

  TExitLoopReason reason = ELTimeout;
  std::int32_t count = 0;
  std::uint8_t last = 0;
  auto start = TClock::now();
  auto current = start;
  restartIdleTimer();
  if (!FOpenOK.load()) {
    RaiseLogMessage(": not open <", true);
    FErrorOccurred.store(true);
    ++FErrorCount;
    return result;
  }

  const auto limit = std::chrono::milliseconds(ReadTimeoutMs());
  // Cancel or exit closes the port; absence only counts as an error.
  auto mustLeave = [this] {
    if (StopRequested()) {
      close_port();
      return true;
    }
    if (PortAbsent()) {
      FErrorOccurred.store(true);
      return true;
    }
    return false;
  };

  while (start + limit > current && count < len && last != kCR) {
    if (mustLeave()) return result;
    restartIdleTimer();
    current = TClock::now();
    const int byte = FCommInput->get_byte();
    if (mustLeave()) return result;
    if (byte >= 0) {
      start = current = TClock::now();  // the time-out counts from the last byte
      last = static_cast<std::uint8_t>(byte);
      if (!Fbinary) {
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
        if (!Fbinary) {
          FErrorOccurred.store(true);
          ++FErrorCount;
        }
        break;
      }
    } else {
      std::this_thread::sleep_for(kPollPause);
      RunPendingTasksIfDue();
      if (mustLeave()) return result;
      current = TClock::now();
    }
  }

  if (reason == ELTimeout) {
    FErrorOccurred.store(true);
    ++FErrorCount;
  }
  const std::string logText = Fbinary ? std::to_string(count) + " binary bytes received" : result;
  if (mustLeave()) return result;
  FExitloopReason = reason;
  const std::string name = ExitLoopReasonName(reason);
  if (!(Flog && RaiseLogMessage(":" + name + "<" + logText, true)))
    logout().AddToLog(":" + name + "<" + PrintableString(logText), true, true);
  return result;
}

std::string TSerial::send_response(const std::string& message, std::int32_t len, orvex::stop_token stop) {
  TStopScope stopScope(*this, stop);
  const bool savedError = FErrorOccurred.load();
  FErrorOccurred.store(true);
  if (StopRequested() || PortAbsent()) return {};
  FErrorOccurred.store(savedError);
  if (portnone()) return {};

  restartIdleTimer();
  const bool savedTerminal = FTerminal.load();
  FTerminal.store(false);  // the reply must not be eaten by the terminal
  if (!FNoClear) EmptyBuffer();

  const Result sent = send_message(message, TransferKind::Command);
  if (StopRequested()) return {};
  if (PortAbsent()) {
    FErrorOccurred.store(true);
    return {};
  }
  if (sent.status == ResultStatus::Failed) {
    FErrorOccurred.store(true);  // nothing to wait for: the request never arrived
    FTerminal.store(savedTerminal);
    return {};
  }
  std::string result = get_response(len);

  if (!StopRequested()) {
    if (PortAbsent()) {
      FErrorOccurred.store(true);
    } else {
      FTerminal.store(savedTerminal);
      if (!FNoClear) EmptyBuffer();
    }
  }
  return result;
}

std::string TSerial::GetResponseRetry(std::int32_t len, orvex::stop_token stop) {
  TStopScope stopScope(*this, stop);
  const std::int32_t savedCount = FErrorCount.load();
  std::string result;
  for (std::int32_t attempt = 0; attempt < FRetryCount; ++attempt) {
    FErrorOccurred.store(false);
    FErrorCount.store(savedCount);
    result = get_response(len);
    if (!FErrorOccurred.load()) break;
    close_port();  // the next attempt reopens it
    PauseFor(kRetryPause, kRetryPauseStep);
  }
  return result;
}

std::string TSerial::SendResponseRetry(const std::string& msg, std::int32_t len, orvex::stop_token stop) {
  TStopScope stopScope(*this, stop);
  const std::int32_t savedCount = FErrorCount.load();
  std::string result;
  for (std::int32_t attempt = 0; attempt < FRetryCount; ++attempt) {
    FErrorOccurred.store(false);
    FErrorCount.store(savedCount);
    try {
      result = send_response(msg, len);
    } catch (const std::exception&) {
      FErrorOccurred.store(true);
    }
    if (StopRequested()) break;
    if (!FErrorOccurred.load()) break;
    close_port();
    PauseFor(kRetryPause, kRetryPauseStep);
  }
  return result;
}

void TSerial::EmptyBuffer() {
  while (read_comm()) {
  }
  std::string collected;
  for (;;) {
    RunPendingTasksIfDue();
    if (StopRequested()) break;
    if (PortAbsent()) {
      FErrorOccurred.store(true);
      break;
    }
    const int byte = FCommInput->get_byte();
    if (byte < 0) break;
    collected += static_cast<char>(byte);
  }
  if (!collected.empty() && collected != "\n")
    logout().AddToLog("empty buffer(ignored)>" + PrintableString(collected), true, true);
}
