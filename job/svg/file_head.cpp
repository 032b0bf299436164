/*
 * Reads at most maxBytes from the start of a regular file through POSIX open, fstat and read, and
 * reports whether more bytes followed. The buffer is sized from the file's current length, grows
 * if the file turns out longer, and every failure becomes a runtime_error naming the file.
 */
#include "job/svg/file_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

std::runtime_error Failure(const std::string& what, const std::string& fileName, const std::string& why) {
  return std::runtime_error(what + " \"" + fileName + "\": " + why);
}

}  // namespace

FileHead ReadFileHead(const std::string& fileName, std::size_t maxBytes) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; the S_ISREG check below then refuses
  // it.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure("cannot open", fileName, std::strerror(errno));
  FileHead head;
  try {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw Failure("cannot read", fileName, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw Failure("cannot read", fileName, "not a regular file");
    // Room for the file as it is now (and one byte to see that it is longer
    // than maxBytes); a file that grows meanwhile gets more up to the limit.
    const std::size_t expected =
        std::min(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), maxBytes);
    head.bytes.resize(expected + 1);
    std::size_t filled = 0;
    while (true) {
      if (filled == head.bytes.size()) {
        // The buffer is full: stop once it holds maxBytes + 1 bytes, else double it up to that
        // cap. E.g. st_size 10 and maxBytes 100 give 11 bytes first; if the file grew, 22, 44, 88,
        // then 101.
        if (filled > maxBytes) break;
        head.bytes.resize(std::min(head.bytes.size() * 2, maxBytes + 1));
      }
      const ssize_t n = ::read(fd, head.bytes.data() + filled, head.bytes.size() - filled);
      // A read interrupted by a signal is retried rather than reported.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure("cannot read", fileName, std::strerror(errno));
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    // Only a file longer than maxBytes can fill the extra byte, which is then cut off.
    head.truncated = filled > maxBytes;
    head.bytes.resize(std::min(filled, maxBytes));
  } catch (...) {
    ::close(fd);
    // The descriptor is closed before rethrowing, so no error path leaks it.
    throw;
  }
  ::close(fd);
  return head;
}
