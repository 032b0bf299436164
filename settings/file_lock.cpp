#include "settings/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "settings/file_write.h"

std::string TFileLock::LockFileName(const std::string& file) {
  // Beside the file a save really replaces, so every name for it shares one lock.
  return ReplacementTarget(file).string() + ".lock";
}

TFileLock::TFileLock(const std::string& file, std::chrono::milliseconds wait) {
  const std::string name = LockFileName(file);
  FFd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (FFd < 0) {
    FProblem = "cannot open the lock file " + name + ": " + std::strerror(errno);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
      FHeld = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      FProblem = "cannot lock " + name + ": " + std::strerror(errno);
      return;
    }
    if (std::chrono::steady_clock::now() >= until) {
      FBusy = true;
      FProblem = "another program kept " + name + " locked for " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TFileLock::~TFileLock() {
  if (FFd >= 0) ::close(FFd);  // closing releases the lock
}
