/*
 * Appends timestamped lines to a rotating log file and decides where the process log lives.
 * AddToLog takes the object's mutex, adds the time prefix and holds text back until a carriage
 * return arrives, then WriteLine opens the file for that one line. On the first write after start
 * or rotation, WriteLine creates the header or reads its date back, adds an opened marker, and
 * sets dorotate_ when the file is too big or too old; Rotate then shifts the numbered copies.
 * Logout returns an installed log or a never-destroyed process log, whose folder and name
 * InitLogLocation sets. Worker exceptions are logged and then passed to a reporter that is copied
 * under its own mutex.
 */
#include "settings/log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "settings/path_utils.h"
#include "settings/platform.h"

namespace {

// Its 13 characters are kDateOffset: the date written after it starts at byte 13.
const char kCreatedHeader[] = "File Created ";
const char kOpenedLine[] = "File Opened\r\n";
// The creation date sits right after the header; a file shorter than the
// header, a 10-character date and its line end carries no readable date.
constexpr long kDateOffset = 13;
constexpr std::size_t kDateWidth = 10;
constexpr long kSmallestDatedFile = 23;

using ClockPoint = std::chrono::system_clock::time_point;

// localtime_r fills a tm owned by the caller, so callers on several threads share no static
// buffer.
std::tm LocalTime(ClockPoint t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

// Whether something is at path, the link itself when it is a symbolic link.
bool Exists(const std::string& path, long& size) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  size = static_cast<long>(info.st_size);
  return true;
}

// Closes the file when the write is over, whatever happened.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a log file for reading and writing, never through a symbolic link
// (a planted link must not redirect or clobber another file) and only when it
// is a regular file. create makes a new file, failing when anything is there
// already; it gets the user's umask.
std::FILE* OpenLogFile(const std::string& path, bool create) {
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
  // The 0666 mode is masked by the umask; for example, umask 022 leaves 0644.
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // fdopen hands the descriptor to the FILE, so closing the FILE closes it; only when fdopen fails
  // is the descriptor closed here.
  std::FILE* file = ::fdopen(fd, "r+b");
  if (!file) ::close(fd);
  return file;
}

// A log file may be used where it is: absent, or a regular file (not a link) this user can write.
bool UsableLogFile(const std::string& path) {
  struct stat info {};
  // A missing path counts because the log will create it; any other lstat failure refuses the
  // path.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

bool WriteAll(std::FILE* f, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

bool LooksPrefixed(const std::string& text) {
  // Matches the day-of-month start of LogTimePrefix: a first digit of 0 to 3 and a dot at index 2,
  // as in "07.13:05:09.042".
  return text.size() >= 3 && text[0] >= '0' && text[0] <= '3' && text[2] == '.';
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

std::string LogTimePrefix(ClockPoint t) {
  const std::tm parts = LocalTime(t);
  // For times before the epoch the remainder is negative, so the argument below adds 1000 back;
  // for example, -250 becomes 750.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  char text[32];
  // On the 7th at 13:05:09.042 this gives "07.13:05:09.042".
  std::snprintf(text, sizeof text, "%02d.%02d:%02d:%02d.%03d", parts.tm_mday, parts.tm_hour, parts.tm_min,
                parts.tm_sec, static_cast<int>(millis < 0 ? millis + 1000 : millis));
  return text;
}

std::string LogDateText(ClockPoint t) {
  const std::tm parts = LocalTime(t);
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, so both are shifted back to calendar numbers.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
  return text;
}

bool ParseLogDate(const std::string& text, ClockPoint& date) {
  // Only exactly "dd/mm/yyyy" passes: slashes at indexes 2 and 5, then two, two and four digits.
  if (text.size() != kDateWidth || text[2] != '/' || text[5] != '/') return false;
  int fields[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 3, 6};
  const std::size_t widths[3] = {2, 2, 4};
  for (int k = 0; k < 3; ++k) {
    for (std::size_t i = starts[k]; i < starts[k] + widths[k]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      fields[k] = fields[k] * 10 + (text[i] - '0');
    }
  }
  std::tm parts{};
  parts.tm_mday = fields[0];
  parts.tm_mon = fields[1] - 1;
  parts.tm_year = fields[2] - 1900;
  // A value of -1 lets mktime decide daylight saving for that day, so the result is local
  // midnight.
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  // mktime moves impossible dates (31/02) to real ones: refuse those.
  if (seconds == static_cast<std::time_t>(-1) || parts.tm_mday != fields[0] ||
      parts.tm_mon != fields[1] - 1 || parts.tm_year != fields[2] - 1900) {
    return false;
  }
  date = std::chrono::system_clock::from_time_t(seconds);
  return true;
}

// 3145728 bytes is 3 MiB. The state starts uninitialized, so the first written line checks or
// writes the header.
LogOutput::LogOutput(const std::string& directoryName, const std::string& filename)
    : extension_("log"),
      maxSize_(3145728),
      fName_(filename),
      numFiles_(15),
      old_(7),
      state_(TSUnInitialized),
      dorotate_(false),
      clock_([] { return std::chrono::system_clock::now(); }) {
  directory_ = directoryName.empty() ? "./" : AddBackSlash(directoryName);
  // Every setter of directory, extension or base name calls Recompute, so current_ stays equal to
  // directory, base name, ".", extension.
  Recompute();
}

std::string LogOutput::Directory() const {
  std::lock_guard<std::mutex> lock(lock_);
  return directory_;
}

void LogOutput::SetDirectory(const std::string& value) {
  std::lock_guard<std::mutex> lock(lock_);
  directory_ = value.empty() ? "./" : AddBackSlash(value);
  Recompute();
}

std::string LogOutput::Extension() const {
  std::lock_guard<std::mutex> lock(lock_);
  return extension_;
}

void LogOutput::SetExtension(const std::string& value) {
  std::lock_guard<std::mutex> lock(lock_);
  extension_ = value;
  Recompute();
}

std::string LogOutput::BaseName() const {
  std::lock_guard<std::mutex> lock(lock_);
  return fName_;
}

void LogOutput::SetBaseName(const std::string& value) {
  std::lock_guard<std::mutex> lock(lock_);
  fName_ = value;
  Recompute();
}

std::string LogOutput::Current() const {
  std::lock_guard<std::mutex> lock(lock_);
  return current_;
}

// For example, directory "logs/", base "app", extension "log" and n 3 give "logs/app3.log".
std::string LogOutput::Numbered(int n) const {
  std::lock_guard<std::mutex> lock(lock_);
  return directory_ + fName_ + std::to_string(n) + "." + extension_;
}

std::int32_t LogOutput::MaxSize() const {
  std::lock_guard<std::mutex> lock(lock_);
  return maxSize_;
}

void LogOutput::SetMaxSize(std::int32_t value) {
  std::lock_guard<std::mutex> lock(lock_);
  maxSize_ = value;
}

std::int32_t LogOutput::NumFiles() const {
  std::lock_guard<std::mutex> lock(lock_);
  return numFiles_;
}

void LogOutput::SetNumFiles(std::int32_t value) {
  std::lock_guard<std::mutex> lock(lock_);
  numFiles_ = value;
}

std::int32_t LogOutput::Old() const {
  std::lock_guard<std::mutex> lock(lock_);
  return old_;
}

void LogOutput::SetOld(std::int32_t value) {
  std::lock_guard<std::mutex> lock(lock_);
  old_ = value;
}

bool LogOutput::DoRotate() const {
  std::lock_guard<std::mutex> lock(lock_);
  return dorotate_;
}

void LogOutput::SetDoRotate(bool value) {
  std::lock_guard<std::mutex> lock(lock_);
  dorotate_ = value;
}

LogState LogOutput::State() const {
  std::lock_guard<std::mutex> lock(lock_);
  return state_;
}

void LogOutput::SetClock(Clock now) {
  std::lock_guard<std::mutex> lock(lock_);
  // An empty function falls back to the wall clock, so Now always has something to call.
  clock_ = now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); });
}

void LogOutput::Recompute() {
  current_ = directory_ + fName_ + "." + extension_;
}

// Called from AddToLog and WriteLine, both with lock_ held, so clock_ cannot be replaced during a
// call.
ClockPoint LogOutput::Now() const {
  return clock_();
}

void LogOutput::AddToLog(const std::string& str, bool adddate, bool addCrlf) {
  try {
    // One lock for the whole call serializes the fragment buffer, the file write and rotation
    // across threads.
    std::lock_guard<std::mutex> lock(lock_);
    // Without a name the log has no place yet: the line is dropped.
    if (fName_.empty()) return;

    std::string text = str;
    if (adddate && !LooksPrefixed(text)) text = LogTimePrefix(Now()) + ":" + text;
    if (addCrlf) {
      while (!text.empty() && IsLineEnd(text.back())) text.pop_back();
      text += "\r\n";
    }
    // Fragments wait until a later piece brings the carriage return.
    if (text.find('\r') == std::string::npos) {
      line_ += text;
      return;
    }
    text = line_ + text;
    line_.clear();

    WriteLine(text);
    // WriteLine may set dorotate_ by size or age, and rotation runs after the line is written, so
    // the line goes into the file being retired.
    if (dorotate_) Rotate();
  } catch (...) {
    // Logging must never disturb the caller; the line is lost.
  }
}

void LogOutput::WriteLine(const std::string& text) {
  // Once initialized, each line only reopens, measures and appends; a failed open returns to
  // uninitialized, so the next line redoes the header checks.
  if (state_ == TSInitialized) {
    File file(OpenLogFile(current_, false));
    if (!file) {
      state_ = TSUnInitialized;
      return;
    }
    long size = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    // The size is the one before this line; passing maxSize_ only marks the file, and AddToLog
    // then rotates.
    if (size > maxSize_) dorotate_ = true;
    // The FILE is opened "r+b", positioned at the start, so the seek to the end above is what
    // makes this an append.
    WriteAll(file.get(), text);
    return;
  }

  bool created = false;
  bool ok = false;
  {
    File file;
    long size = 0;
    // First line since start or rotation. With nothing at the path, a new file is made and the
    // header is dated now.
    if (!Exists(current_, size)) {
      date_ = Now();
      file.reset(OpenLogFile(current_, true));
      created = static_cast<bool>(file);
      ok = created && WriteAll(file.get(), kCreatedHeader + LogDateText(date_) + "\r\n");
    } else if (size >= kSmallestDatedFile) {
      file.reset(OpenLogFile(current_, false));
      if (file) {
        char dateBytes[kDateWidth];
        std::size_t got = 0;
        if (std::fseek(file.get(), kDateOffset, SEEK_SET) == 0)
          got = std::fread(dateBytes, 1, kDateWidth, file.get());
        // got may be less than 10; the text is cut at any CR, and ParseLogDate refuses anything
        // not exactly 10 characters.
        std::string dateText(dateBytes, got);
        dateText = dateText.substr(0, dateText.find('\r'));
        if (!ParseLogDate(dateText, date_)) {
          dorotate_ = true;
          // An unreadable date is replaced by now, and the file is rotated after this line.
          date_ = Now();
        } else if (Now() - date_ > std::chrono::hours(24) * old_) {
          dorotate_ = true;
        }
        if (size > maxSize_) dorotate_ = true;
        ok = std::fseek(file.get(), 0, SEEK_END) == 0;
      }
    } else {
      // A path shorter than 23 bytes lands here; OpenLogFile still refuses it unless it is a
      // regular file.
      date_ = Now();
      // Rewrite the header over the start of the file without cutting it.
      file.reset(OpenLogFile(current_, false));
      ok = file && WriteAll(file.get(), kCreatedHeader + LogDateText(date_) + "\r\n");
    }
    if (ok) {
      // state_ becomes initialized only after the marker is written, so any earlier failure
      // repeats the whole check on the next line.
      ok = WriteAll(file.get(), kOpenedLine);
      if (ok) state_ = TSInitialized;
    }
    ok = ok && WriteAll(file.get(), text);
  }
  // After any failure, including an open that failed because the folder is missing, the folder is
  // made; this line is lost, but the next can succeed.
  if (!ok) CreatePath(directory_);
}

void LogOutput::Rotate() {
  // Missing files simply fail their delete or rename.
  std::remove((directory_ + fName_ + std::to_string(numFiles_) + "." + extension_).c_str());
  for (int n = numFiles_ - 1; n >= 1; --n) {
    std::rename((directory_ + fName_ + std::to_string(n) + "." + extension_).c_str(),
                (directory_ + fName_ + std::to_string(n + 1) + "." + extension_).c_str());
  }
  std::rename(current_.c_str(), (directory_ + fName_ + "1." + extension_).c_str());
  // The next line starts a new current file with a fresh header.
  state_ = TSUnInitialized;
  dorotate_ = false;
}

namespace {

// Atomic, so Logout on any thread sees an installed log without a lock; the log it points to is
// not owned here.
std::atomic<LogOutput*> installedLog{nullptr};

// Never destroyed: objects torn down at exit may still log.
LogOutput& ProcessLog() {
  // The empty base name makes it discard lines until InitLogLocation sets one.
  static LogOutput* log = new LogOutput("", "");
  return *log;
}

}  // namespace

LogOutput& Logout() {
  LogOutput* log = installedLog.load();
  return log ? *log : ProcessLog();
}

std::string ExecutablePath(const char* argv0) {
  const std::string self = RunningProgramPath();
  if (!self.empty()) return self;
  return argv0 ? argv0 : "";
}

namespace {

// Makes directory (and the folders above it) and tells whether it can be written.
// Makes directory (and the folders above it) and tells whether the log file
// fileName can be written there.
bool UsableDirectory(const std::string& directory, const std::string& fileName) {
  // The folder is made before the checks, so a missing folder counts once it can be created.
  CreatePath(directory);
  std::error_code error;
  return std::filesystem::is_directory(directory, error) && ::access(directory.c_str(), W_OK | X_OK) == 0 &&
         UsableLogFile(directory + fileName);
}

}  // namespace

std::string LogDirectoryFor(const std::string& executablePath, const char* stateHome, const char* home) {
  const std::string besideProgram =
      AddBackSlash(std::filesystem::path(executablePath).parent_path().string()) + "logs/";
  const std::string fileName = std::filesystem::path(executablePath).filename().string() + ".log";
  if (UsableDirectory(besideProgram, fileName)) return besideProgram;
  std::string state;
  // A relative XDG_STATE_HOME is ignored, and HOME is used instead.
  if (stateHome && stateHome[0] == '/') {
    state = AddBackSlash(stateHome);
  } else {
    std::string homeFolder = home && home[0] ? home : "";
    // When HOME is unset or empty, the home folder comes from the password entry of the real user
    // ID.
    if (homeFolder.empty())
      if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) homeFolder = user->pw_dir;
    // With no home folder at all, the folder beside the program is returned even though it failed
    // the check.
    if (homeFolder.empty()) return besideProgram;
    state = AddBackSlash(homeFolder) + ".local/state/";
  }
  const std::string userLogs = state + "orvexprint/logs/";
  return UsableDirectory(userLogs, fileName) ? userLogs : besideProgram;
}

void InitLogLocation(const std::string& executablePath) {
  const std::filesystem::path program(executablePath);
  ProcessLog().SetDirectory(
      LogDirectoryFor(executablePath, std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  // This base name plus the default "log" extension gives the same "<program>.log" that
  // LogDirectoryFor checked.
  ProcessLog().SetBaseName(program.filename().string());
}

void SetLogOutput(LogOutput* log) {
  installedLog.store(log);
}

// The log installed before, possibly nullptr, is saved, so nested scopes restore in reverse order.
LogScope::LogScope(LogOutput& log) : prev_(installedLog.load()) {
  SetLogOutput(&log);
}

LogScope::~LogScope() {
  SetLogOutput(prev_);
}

namespace {
std::mutex reporterLock;
WorkerExceptionReporter& Reporter() {
  static WorkerExceptionReporter reporter;
  return reporter;
}
}  // namespace

void SetWorkerExceptionReporter(WorkerExceptionReporter reporter) {
  std::lock_guard<std::mutex> lock(reporterLock);
  Reporter() = std::move(reporter);
}

void ReportWorkerException(const std::string& where, const std::exception& e) {
  // The exception is logged first, with a time prefix, through whichever log Logout returns.
  Logout().AddToLog(where + ": " + e.what(), true, true);
  WorkerExceptionReporter reporter;
  {
    std::lock_guard<std::mutex> lock(reporterLock);
    // The reporter is copied and called after the lock is released, so it can take long or call
    // SetWorkerExceptionReporter without blocking others.
    reporter = Reporter();
  }
  if (reporter) reporter(where, e.what());
}
