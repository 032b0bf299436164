/*
 * Replaces regular files atomically and writes non-blocking descriptors in full.
 * ReplaceFileContents resolves symbolic links to the real target and checks that it can be
 * replaced. It then clears old temporaries and writes and flushes a uniquely named hidden
 * temporary beside the target. Finally it copies owner and mode, renames the temporary over the
 * target and flushes the folder. CreateTemporary, IsReplacementTemporaryName and
 * RemoveStaleReplacementFiles share one naming pattern. WriteThrough loops over short writes and
 * polls while the descriptor is full, with NoSigPipe turning a vanished reader into an EPIPE
 * error.
 */
#include "settings/file_write.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

namespace fs = std::filesystem;

// ".NAME.orvex-tmp-" + this many letters or digits.
constexpr const char* kTemporaryMark = ".orvex-tmp-";
constexpr std::size_t kTemporarySuffix = 6;
constexpr const char kSuffixCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string Reason(int error) {
  return std::strerror(error);
}

std::string TemporaryPrefix(const fs::path& target) {
  return "." + target.filename().string() + kTemporaryMark;
}

std::string RandomSuffix() {
  // One generator per thread, seeded once, so concurrent saves never share engine state.
  static thread_local std::mt19937 random{std::random_device{}()};
  // sizeof counts the closing NUL, so the 36 usable characters are indices 0 to 35.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kSuffixCharacters - 2);
  std::string suffix;
  for (std::size_t i = 0; i < kTemporarySuffix; ++i) suffix += kSuffixCharacters[pick(random)];
  return suffix;
}

// A new file beside target that nobody else can have opened.
int CreateTemporary(const fs::path& target, mode_t mode, fs::path& name) {
  // O_EXCL makes each try either create a new file or fail. Only a name clash is retried, at most
  // 100 times; any other error goes back at once with its errno.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target.parent_path() / (TemporaryPrefix(target) + RandomSuffix());
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  // After 100 clashes errno is set by hand so the caller still gets a meaningful reason.
  errno = EEXIST;
  return -1;
}

// Retries interrupted and short writes until all of text is written. On false, errno holds the
// failing write's error.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Why target cannot be replaced; empty when it can (or is new).
std::string TargetProblem(const fs::path& target, struct stat& st, bool& exists) {
  exists = false;
  // A missing target is acceptable only when its folder exists; a name with no folder part is
  // checked against the current directory.
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return Reason(errno);
    struct stat folder {};
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (::stat(dir.c_str(), &folder) != 0)
      return errno == ENOENT ? "the folder does not exist" : Reason(errno);
    if (!S_ISDIR(folder.st_mode)) return "the folder does not exist";
    return "";
  }
  exists = true;
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  // Marked read-only, or not writable for this user: even a user who could
  // replace it (the folder's owner, root) means it to stay as it is.
  if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return "it is read-only";
  return "";
}

}  // namespace

fs::path ReplacementTarget(const std::string& name) {
  fs::path p(name);
  std::error_code ec;
  // At most as many links as the system itself follows.
  for (int hop = 0; hop < 40 && fs::is_symlink(p, ec); ++hop) {
    const fs::path link = fs::read_symlink(p, ec);
    // A link that cannot be read ends the walk, and the last path reached is returned.
    if (ec) break;
    // A relative link target is resolved against the folder of the link itself, not the current
    // directory.
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  return p;
}

bool IsReplacementTemporaryName(const fs::path& target, const std::string& fileName) {
  const std::string prefix = TemporaryPrefix(target);
  // The length check comes first, so only names of exactly prefix plus six characters are examined
  // further.
  if (fileName.size() != prefix.size() + kTemporarySuffix || fileName.compare(0, prefix.size(), prefix) != 0)
    return false;
  return fileName.find_first_not_of(kSuffixCharacters, prefix.size()) == std::string::npos;
}

int RemoveStaleReplacementFiles(const fs::path& target, std::chrono::seconds minAge) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  const time_t now = ::time(nullptr);
  int removed = 0;
  for (const fs::directory_entry& entry : it) {
    const std::string fileName = entry.path().filename().string();
    if (!IsReplacementTemporaryName(target, fileName)) continue;
    struct stat st {};
    // lstat keeps a symbolic link from being followed. Only regular files owned by this effective
    // user are candidates.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Age is measured from the last modification in whole seconds; with the default 60 s, a file
    // changed 59 s ago is kept.
    if (now - st.st_mtime < minAge.count()) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

Result ReplaceFileContents(const std::string& name, const std::string& text, mode_t newFileMode) {
  if (name.empty()) return Result::Failure("no file name given");
  if (name.find('\0') != std::string::npos) return Result::Failure("the name holds a NUL byte");
  const fs::path target = ReplacementTarget(name);
  struct stat st {};
  bool exists = false;
  if (std::string problem = TargetProblem(target, st, exists); !problem.empty())
    return Result::Failure(std::move(problem));

  RemoveStaleReplacementFiles(target, kStaleReplacementAge);
  fs::path temporary;
  // An existing file's replacement starts at 0600 and gets the old mode below. A new file gets
  // newFileMode, which open reduces by the umask.
  const int fd = CreateTemporary(target, exists ? 0600 : newFileMode, temporary);
  if (fd < 0) return Result::Failure("cannot create a file beside it: " + Reason(errno));
  if (exists) {
    // The replacement keeps the old file's permissions and, where this user
    // may give it, its owner and group.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd, st.st_uid, st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // errno is captured before close can overwrite it.
  int error = errno;
  // A close failure counts only when nothing failed earlier, so the first error is the one
  // reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // rename swaps the name in one step, so readers see either the old file or the complete new one.
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return Result::Failure(Reason(error));
  }
  // Make the rename itself durable; failing here does not undo the write.
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Result::Success();
}

Result WriteThrough(int fd, const std::string& text, std::chrono::milliseconds stallLimit) {
  // SIGPIPE stays blocked for the whole loop, so a reader that closes mid-write shows up as EPIPE.
  const NoSigPipe noSigPipe;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A zero-byte write falls through to poll rather than spinning.
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return Result::Failure(errno == EPIPE ? std::string("the program reading it has stopped")
                                            : Reason(errno));
    }
    pollfd room{fd, POLLOUT, 0};
    // poll waits up to stallLimit for room. A result of 0 is a timeout and ends the write; the
    // message shows whole seconds, so 10000 ms reads "10 s".
    const int ready = ::poll(&room, 1, static_cast<int>(stallLimit.count()));
    if (ready == 0)
      return Result::Failure("nothing could be written for " + std::to_string(stallLimit.count() / 1000) +
                             " s");
    // An interrupted poll simply goes round the loop again.
    if (ready < 0 && errno != EINTR) return Result::Failure(Reason(errno));
  }
  return Result::Success();
}

NoSigPipe::NoSigPipe() {
  sigemptyset(&pipe_);
  sigaddset(&pipe_, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // Remembers whether SIGPIPE was already pending, so the destructor consumes only a signal raised
  // while this object was alive.
  wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
}

NoSigPipe::~NoSigPipe() {
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE raised by a write while blocked stays pending. sigwait takes it so that restoring
  // the mask does not deliver it.
  if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
    int taken = 0;
    sigwait(&pipe_, &taken);  // the one our write raised: consume it
  }
  // Restored last, after any pending SIGPIPE is consumed.
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}
