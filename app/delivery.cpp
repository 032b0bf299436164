#include "app/delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>


namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

TDeliveryResult FileFailure(const std::string& what, const std::string& fileName, int error) {
  return TDeliveryResult::Failed("unable to " + what + " " + fileName + ": " + ErrnoText(error));
}

// Creates a fresh file beside target that nobody else can have opened; the
// usual permissions (0666 less the umask) apply, as for any new file.
int CreateSiblingFile(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

TDeliveryResult WriteCommandFile(const std::string& fileName, const std::string& text) {
  if (fileName.empty()) return TDeliveryResult::Failed("unable to write the command file: no file name given");
  std::string partName;
  const int fd = CreateSiblingFile(fileName, partName);
  if (fd < 0) return FileFailure("create a file beside", fileName, errno);

  if (!WriteAll(fd, text)) {
    const int error = errno;
    ::close(fd);
    ::unlink(partName.c_str());
    return FileFailure("write", fileName, error);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(partName.c_str());
    return FileFailure("write", fileName, error);
  }
  if (std::rename(partName.c_str(), fileName.c_str()) != 0) {
    const int error = errno;
    ::unlink(partName.c_str());
    return FileFailure("replace", fileName, error);
  }
  return TDeliveryResult::Ok();
}
