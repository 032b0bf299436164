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
  if (FFile >= 0) ::close(FFile);
}

Result FilePort::Open() {
  if (FFile >= 0) return Result::Success();
  int fd = -1;
  int code = EINVAL;
  if (FName.find('\0') == std::string::npos) {
    // Non-blocking, so a pipe without a reader fails at once instead of
    // hanging; writes wait for room themselves.
    fd = ::open(FName.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    code = errno;
  }
  if (fd < 0) {
    const std::string error = "Unable to open port " + FName + " : " + SystemErrorText(code);
    logout().AddToLog(error, true, true);
    return Result::Failure(error);
  }
  struct stat info {};
  FRegular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  FFile = fd;
  return Result::Success();
}

Result FilePort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                      const ProgressCallback& progress) {
  (void)kind;  // a file gets the text exactly as it is
  if (stop.stop_requested()) return Result::Cancel();
  if (Result opened = Open(); !opened.IsOk()) return opened;
  ReportProgress(progress, "send", 0);
  const Result result = FRegular ? ReplaceRegularFile(text) : WriteThroughDevice(text, stop);
  if (result.IsOk()) ReportProgress(progress, "send", 1);
  return result;
}

Result FilePort::ReplaceRegularFile(const std::string& text) {
  const std::string whole = FSent + text;
  const Result replaced = ReplaceFileContents(FName, whole, 0644);
  if (!replaced.IsOk()) {
    const std::string reason = "Error writing to file port " + FName + " : " + replaced.message;
    logout().AddToLog(reason, true, true);
    return Result::Failure(reason);
  }
  FSent = whole;
  return Result::Success();
}

Result FilePort::WriteThroughDevice(const std::string& text, const orvex::stop_token& stop) {
  TNoSigPipe noSigPipe;
  TChunkWriteHooks hooks;
  hooks.keepGoing = [&stop] { return !stop.stop_requested(); };
  int lastResult = 0;
  int code = 0;
  switch (WriteChunkToDevice(FFile, text.data(), static_cast<std::int64_t>(text.size()), hooks, lastResult,
                             code)) {
    case TChunkWrite::CW_Written:
      return Result::Success();
    case TChunkWrite::CW_Stopped:
      return Result::Cancel("canceled by the user; " + FName + " holds only part of the job");
    case TChunkWrite::CW_Failed:
      break;
  }
  const std::string reason = "Error writing to file port " + FName + " : " + SystemErrorText(code);
  logout().AddToLog(reason, true, true);
  return Result::Failure(reason);
}
