/*
 * Sends job text to a path opened for writing, opening it on the first send and keeping it open. A
 * regular file is rewritten whole on each send with everything sent so far plus the new text. Any
 * other target, such as a pipe or device, gets the text written through in chunks that can be
 * stopped part way.
 */
#include "comm/ports/file_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "comm/transport/tty_device.h"
#include "settings/file_write.h"
#include "settings/log.h"
#include "settings/stop_token.h"

FilePort::~FilePort() {
  if (file_ >= 0) ::close(file_);
}

Result FilePort::Open() {
  if (file_ >= 0) return Result::Success();
  int fd = -1;
  int code = EINVAL;
  // A name holding a NUL byte cannot be passed to open, so code stays EINVAL and the message
  // reports that.
  if (name_.find('\0') == std::string::npos) {
    // Non-blocking, so a pipe without a reader fails at once instead of
    // hanging; writes wait for room themselves.
    fd = ::open(name_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    code = errno;
  }
  if (fd < 0) {
    const std::string error = "Unable to open port " + name_ + " : " + SystemErrorText(code);
    Logout().AddToLog(error, true, true);
    return Result::Failure(error);
  }
  struct stat info {};
  // Chosen once at open, this decides how every later send writes.
  regular_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  file_ = fd;
  return Result::Success();
}

Result FilePort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                      const ProgressCallback& progress) {
  (void)kind;  // a file gets the text exactly as it is
  if (stop.stop_requested()) return Result::Cancel();
  if (Result opened = Open(); !opened.IsOk()) return opened;
  ReportProgress(progress, "send", 0);
  const Result result = regular_ ? ReplaceRegularFile(text) : WriteThroughDevice(text, stop);
  if (result.IsOk()) ReportProgress(progress, "send", 1);
  return result;
}

Result FilePort::ReplaceRegularFile(const std::string& text) {
  // Texts build up: sends of "A" then "B" leave the file holding "AB". sent_ grows only after a
  // successful replace, so a failed send adds nothing to it.
  const std::string whole = sent_ + text;
  const Result replaced = ReplaceFileContents(name_, whole, 0644);
  if (!replaced.IsOk()) {
    const std::string reason = "Error writing to file port " + name_ + " : " + replaced.message;
    Logout().AddToLog(reason, true, true);
    return Result::Failure(reason);
  }
  sent_ = whole;
  return Result::Success();
}

Result FilePort::WriteThroughDevice(const std::string& text, const orvex::stop_token& stop) {
  NoSigPipe noSigPipe;
  ChunkWriteHooks hooks;
  // A stop is seen between chunks and ends the write early, leaving only part of the job in the
  // target.
  hooks.keepGoing = [&stop] { return !stop.stop_requested(); };
  int lastResult = 0;
  int code = 0;
  switch (WriteChunkToDevice(file_, text.data(), static_cast<std::int64_t>(text.size()), hooks, lastResult,
                             code)) {
    case ChunkWrite::CwWritten:
      return Result::Success();
    case ChunkWrite::CwStopped:
      return Result::Cancel("canceled by the user; " + name_ + " holds only part of the job");
    case ChunkWrite::CwFailed:
      break;
  }
  const std::string reason = "Error writing to file port " + name_ + " : " + SystemErrorText(code);
  Logout().AddToLog(reason, true, true);
  return Result::Failure(reason);
}
