#pragma once
// An advisory lock that serialises the read-change-write of a file between
// processes (and threads): an exclusive lock on a lock file beside it
// ("NAME.lock"), held for the life of the object. Waiting is bounded, so a
// program that hangs while holding the lock cannot hang the others.

#include <chrono>
#include <string>

class FileLock {
 public:
  // Takes the lock for file, waiting at most wait for another holder.
  FileLock(const std::string& file, std::chrono::milliseconds wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return held_; }
  // Another holder kept the lock for the whole wait.
  bool Busy() const { return busy_; }
  // Why the lock is not held: the lock file cannot be made (a read-only
  // folder) or another program kept it for the whole wait.
  const std::string& Problem() const { return problem_; }
  // The lock file's name for file.
  static std::string LockFileName(const std::string& file);

 private:
  int fd_ = -1;
  bool held_ = false;
  bool busy_ = false;
  std::string problem_;
};

// How long a save waits for another program's save.
inline constexpr std::chrono::milliseconds kSettingsLockWait{10000};
