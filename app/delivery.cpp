#include "app/delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "settings/file_write.h"

namespace {

// How long a pipe or device may take nothing before the write gives up.
constexpr std::chrono::seconds kStallLimit{30};

Result FileFailure(const std::string& fileName, const std::string& reason) {
  return Result::Failure("unable to write " + fileName + ": " + reason);
}

// A pipe or a character device takes the text as a stream: how a user sends
// a job to a device file or to a program reading a named pipe.
Result WriteThroughStream(const std::string& fileName, const std::string& text) {
  // Non-blocking: a pipe without a reader fails at once instead of hanging.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return FileFailure(fileName, error == ENXIO ? "no program is reading from it" : std::strerror(error));
  }
  Result written = WriteThrough(fd, text, kStallLimit);
  if (::close(fd) != 0 && written.IsOk()) written = Result::Failure(std::strerror(errno));
  return written.IsOk() ? written : FileFailure(fileName, written.message);
}

}  // namespace

Result WriteCommandFile(const std::string& fileName, const std::string& text) {
  if (fileName.empty()) return Result::Failure("unable to write the command file: no file name given");
  if (fileName.find('\0') != std::string::npos) return FileFailure(fileName, "the name holds a NUL byte");
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return WriteThroughStream(fileName, text);
    return FileFailure(fileName, "it is neither a file, a pipe nor a character device");
  }
  const Result replaced = ReplaceFileContents(fileName, text, 0666);
  return replaced.IsOk() ? replaced : FileFailure(fileName, replaced.message);
}
