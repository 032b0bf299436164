/*
 * Takes an exclusive flock on a lock file beside the real target of a file. It polls without
 * blocking until the lock is taken, an error occurs or the wait runs out. The outcome is kept in
 * held_, busy_ and problem_ rather than thrown. The descriptor stays open until destruction, which
 * ends the lock.
 */
#include "settings/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "settings/file_write.h"

std::string FileLock::LockFileName(const std::string& file) {
  // Beside the file a save really replaces, so every name for it shares one lock.
  return ReplacementTarget(file).string() + ".lock";
}

FileLock::FileLock(const std::string& file, std::chrono::milliseconds wait) {
  const std::string name = LockFileName(file);
  // O_NOFOLLOW refuses a symbolic link at the lock file's name. The lock file is created when
  // absent and never removed.
  fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    problem_ = "cannot open the lock file " + name + ": " + std::strerror(errno);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    // Contention and an interrupted call both go on to another try; any other error ends the
    // attempt at once.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      problem_ = "cannot lock " + name + ": " + std::strerror(errno);
      return;
    }
    if (std::chrono::steady_clock::now() >= until) {
      busy_ = true;
      problem_ = "another program kept " + name + " locked for " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
      return;
    }
    // Polling every 5 ms bounds the wait by the deadline instead of blocking in flock.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}
