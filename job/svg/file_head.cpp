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

TFileHead ReadFileHead(const std::string& fileName, std::size_t maxBytes) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Failure("cannot open", fileName, std::strerror(errno));
  TFileHead head;
  try {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw Failure("cannot read", fileName, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw Failure("cannot read", fileName, "not a regular file");
    head.bytes.resize(maxBytes + 1);
    std::size_t filled = 0;
    while (filled < head.bytes.size()) {
      const ssize_t n = ::read(fd, head.bytes.data() + filled, head.bytes.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure("cannot read", fileName, std::strerror(errno));
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    head.truncated = filled > maxBytes;
    head.bytes.resize(std::min(filled, maxBytes));
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return head;
}
