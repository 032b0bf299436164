#pragma once
// The process log: diagnostic lines appended to "<dir>/<name>.log", each file
// started with a "File Created " line, retired to <name>1.log .. <name>15.log
// when it grows past 3 MiB or gets older than 7 days. The file is opened and
// closed for every line; writing never raises, a line that cannot be written
// is lost. A log file is never opened through a symbolic link and is created
// with the user's umask.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

// Whether the current file has been opened in this run.
enum LogState { TSUnInitialized, TSInitialized };

class LogOutput {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Opens nothing. An empty Filename makes a log that discards every line
  // (the process log before its location is known).
  LogOutput(const std::string& directoryName, const std::string& filename);
  LogOutput(const LogOutput&) = delete;
  LogOutput& operator=(const LogOutput&) = delete;

  std::string Directory() const;
  // An empty value becomes "./"; any other gets a trailing "/".
  void SetDirectory(const std::string& value);
  std::string Extension() const;
  void SetExtension(const std::string& value);
  std::string BaseName() const;
  void SetBaseName(const std::string& value);
  // Full name of the current file: Directory + BaseName + "." + Extension.
  std::string Current() const;
  // Name of older file n (1 newest .. NumFiles oldest).
  std::string Numbered(int n) const;

  std::int32_t MaxSize() const;
  void SetMaxSize(std::int32_t value);
  std::int32_t NumFiles() const;
  void SetNumFiles(std::int32_t value);
  std::int32_t Old() const;
  void SetOld(std::int32_t value);
  bool DoRotate() const;
  void SetDoRotate(bool value);
  LogState State() const;

  // Replaces the wall clock (tests).
  void SetClock(Clock now);

  // Adds str to the log. adddate puts the time of day "dd.hh:mm:ss.zzz:" in
  // front unless the text already looks prefixed; AddCrlf ends it with one
  // CR LF. Text without a CR is held back until a later call brings one.
  // Safe to call from any thread. Never raises.
  void AddToLog(const std::string& str, bool adddate = true, bool addCrlf = true);

 private:
  void Recompute();
  std::chrono::system_clock::time_point Now() const;
  void WriteLine(const std::string& text);
  void Rotate();

  mutable std::mutex lock_;  // guards every field: callers run on several threads
  std::string directory_;
  std::string extension_;
  std::int32_t maxSize_;
  std::string fName_;
  std::int32_t numFiles_;
  std::int32_t old_;
  std::string current_;
  LogState state_;
  std::chrono::system_clock::time_point date_;
  std::string line_;
  bool dorotate_;
  Clock clock_;
};

// Time of day as the log writes it in front of a line: "dd.hh:mm:ss.zzz"
// (day of month, local time).
std::string LogTimePrefix(std::chrono::system_clock::time_point t);
// The creation date of a log file as its "File Created " line writes it
// ("dd/mm/yyyy", local time), and the reader of that text (local midnight of
// that day); false when text is no such date.
std::string LogDateText(std::chrono::system_clock::time_point t);
bool ParseLogDate(const std::string& text, std::chrono::system_clock::time_point& date);

// The process log. Until a location is set it discards lines; tests install
// their own log with LogScope.
LogOutput& Logout();
// Full path of the running program as the system tells it, else argv0 as given.
std::string ExecutablePath(const char* argv0);
// The folder of the process log, made if missing: "logs/" beside the program
// when it can be made and written there and the log file there is either
// missing or a regular file (never a symbolic link) this user can write;
// otherwise (an installed program)
// the user's state folder, stateHome + "/orvexprint/logs/" (XDG_STATE_HOME,
// used only when absolute), by default home + "/.local/state/orvexprint/logs/".
// Either text may be null.
std::string LogDirectoryFor(const std::string& executablePath, const char* stateHome, const char* home);
// Points the process log at LogDirectoryFor the environment's XDG_STATE_HOME
// and HOME, named after the executable's file name. Called once by main.
void InitLogLocation(const std::string& executablePath);
// Makes log the one logout() returns (nullptr restores the process log). The
// caller keeps ownership.
void SetLogOutput(LogOutput* log);

// Installs a log for the lifetime of a scope.
class LogScope {
 public:
  explicit LogScope(LogOutput& log);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  LogOutput* prev_;
};

// Exceptions caught inside a worker pass that keeps running (the serial
// worker, the network link's timer) are logged and handed to the reporter the
// application installed (its exception window); none is installed by default.
// The reporter is called on the worker's thread.
using WorkerExceptionReporter = std::function<void(const std::string& where, const std::string& what)>;
void SetWorkerExceptionReporter(WorkerExceptionReporter reporter);
void ReportWorkerException(const std::string& where, const std::exception& e);
