/*
 * Sends text unchanged to the file named by the port. TryOpen opens the file once and records
 * whether it is a regular file. For a regular file, Send rewrites it through ReplaceFileContents
 * with everything sent so far. For a device or pipe, it writes the text in chunks, and a stop
 * request can interrupt that write.
 */
#include "comm/file_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "comm/serial_device.h"
#include "settings/file_write.h"
#include "settings/log.h"
#include "settings/stop_token.h"

FilePort::~FilePort() {
  if (FFile >= 0) ::close(FFile);
}

bool FilePort::TryOpen(std::string& error) {
  if (FFile >= 0) return true;
  int fd = -1;
  int code = EINVAL;
  // A name with an embedded NUL would be cut short by c_str, so it is refused as EINVAL without
  // opening anything.
  if (FName.find('\0') == std::string::npos) {
    // Non-blocking, so a pipe without a reader fails at once instead of
    // hanging; writes wait for room themselves.
    fd = ::open(FName.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    code = errno;
  }
  if (fd < 0) {
    error = "Unable to open port " + FName + " : " + SystemErrorText(code);
    logout().AddToLog(error, true, true);
    return false;
  }
  struct stat info {};
  // A failed fstat counts as not regular, so the text then goes through the chunked device writer.
  FRegular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  FFile = fd;
  return true;
}

TDeliveryResult FilePort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                               const ProgressCallback& progress) {
  (void)kind;  // a file gets the text exactly as it is
  // A stop that was already requested cancels the send before the file is opened.
  if (stop.stop_requested()) return TDeliveryResult::Canceled();
  std::string error;
  if (!TryOpen(error)) return TDeliveryResult::Failed(error);
  ReportProgress(progress, "send", 0);
  const TDeliveryResult result = FRegular ? ReplaceRegularFile(text) : WriteThroughDevice(text, stop);
  if (result.Delivered()) ReportProgress(progress, "send", 1);
  return result;
}

TDeliveryResult FilePort::ReplaceRegularFile(const std::string& text) {
  // The file is rewritten with all text this port has sent plus the new text, so after "A" and
  // then "B" it holds "AB". FSent grows only when the write succeeds.
  const std::string whole = FSent + text;
  const std::string problem = ReplaceFileContents(FName, whole, 0644);
  if (!problem.empty()) {
    const std::string reason = "Error writing to file port " + FName + " : " + problem;
    logout().AddToLog(reason, true, true);
    return TDeliveryResult::Failed(reason);
  }
  FSent = whole;
  return TDeliveryResult::Ok();
}

TDeliveryResult FilePort::WriteThroughDevice(const std::string& text, const orvex::stop_token& stop) {
  TNoSigPipe noSigPipe;
  TChunkWriteHooks hooks;
  // The writer asks this whether to keep going. It reads the caller's stop token, which outlives
  // the call.
  hooks.keepGoing = [&stop] { return !stop.stop_requested(); };
  int lastResult = 0;
  int code = 0;
  switch (WriteChunkToDevice(FFile, text.data(), static_cast<std::int64_t>(text.size()), hooks, lastResult,
                             code)) {
    case TChunkWrite::CW_Written:
      return TDeliveryResult::Ok();
    case TChunkWrite::CW_Stopped:
      return TDeliveryResult::Canceled("canceled by the user; " + FName + " holds only part of the job");
    case TChunkWrite::CW_Failed:
      break;
  }
  const std::string reason = "Error writing to file port " + FName + " : " + SystemErrorText(code);
  logout().AddToLog(reason, true, true);
  return TDeliveryResult::Failed(reason);
}
