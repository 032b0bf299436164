#pragma once
// Writing whole files the user owns without ever damaging them: a regular
// file is replaced only by a complete, flushed new file (never half written,
// never left behind by a crash), keeping its permissions and the symbolic
// link that points to it; pipes and devices are written through.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "settings/result.h"

// Replaces the regular file name by exactly text, or creates it with
// newFileMode (less the umask). A symbolic link is followed and its target
// replaced; the replaced file keeps its permission bits. The text goes to a
// temporary file beside the target first, flushed to disk, and only then
// takes the name, so a failure or a kill leaves the old file as it was.
// Refused, with the file untouched: a folder, anything that is not a
// regular file, a file the user cannot write or that is marked read-only,
// and a name in a folder that does not exist.
// A failure's message is the reason.
Result ReplaceFileContents(const std::string& name, const std::string& text, mode_t newFileMode);

// The file ReplaceFileContents writes for name: the final target of a chain
// of symbolic links (which need not exist yet), or name itself.
std::filesystem::path ReplacementTarget(const std::string& name);

// True for a name ReplaceFileContents gives its temporary files beside target.
bool IsReplacementTemporaryName(const std::filesystem::path& target, const std::string& fileName);

// Removes temporary files that ReplaceFileContents left beside target when
// the program was killed: only names of its own pattern, only regular files
// owned by this user, and only those last changed at least minAge ago (a
// save running in another process is younger). Returns how many it removed.
int RemoveStaleReplacementFiles(const std::filesystem::path& target, std::chrono::seconds minAge);
// Temporary files older than this are left over from a killed save.
inline constexpr std::chrono::seconds kStaleReplacementAge{60};

// Writes all of text to fd (opened O_NONBLOCK: a pipe or a device), waiting
// for room while the reader takes data; gives up when nothing could be
// written for stallLimit. SIGPIPE is held back: a reader that has gone
// gives an error. A failure's message is the reason.
Result WriteThrough(int fd, const std::string& text, std::chrono::milliseconds stallLimit);

// Keeps SIGPIPE from ending the process while this thread writes to a pipe
// whose reader has gone: the write then fails with EPIPE instead.
class NoSigPipe {
 public:
  NoSigPipe();
  ~NoSigPipe();
  NoSigPipe(const NoSigPipe&) = delete;
  NoSigPipe& operator=(const NoSigPipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};
