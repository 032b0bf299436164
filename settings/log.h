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
enum TState { TSUnInitialized, TSInitialized };

class TLogOutput {
 public:
  using TClock = std::function<std::chrono::system_clock::time_point()>;

  // Opens nothing. An empty Filename makes a log that discards every line
  // (the process log before its location is known).
  TLogOutput(const std::string& DirectoryName, const std::string& Filename);
  TLogOutput(const TLogOutput&) = delete;
  TLogOutput& operator=(const TLogOutput&) = delete;

  std::string Directory() const;
  // An empty value becomes "./"; any other gets a trailing "/".
  void SetDirectory(const std::string& Value);
  std::string Extension() const;
  void SetExtension(const std::string& Value);
  std::string FName() const;
  void SetFName(const std::string& Value);
  // Full name of the current file: Directory + FName + "." + Extension.
  std::string Current() const;
  // Name of older file n (1 newest .. NumFiles oldest).
  std::string Numbered(int n) const;

  std::int32_t MaxSize() const;
  void SetMaxSize(std::int32_t Value);
  std::int32_t NumFiles() const;
  void SetNumFiles(std::int32_t Value);
  std::int32_t Old() const;
  void SetOld(std::int32_t Value);
  bool DoRotate() const;
  void SetDoRotate(bool Value);
  TState State() const;

  // Replaces the wall clock (tests).
  void SetClock(TClock now);

  // Adds str to the log. adddate puts the time of day "dd.hh:mm:ss.zzz:" in
  // front unless the text already looks prefixed; AddCrlf ends it with one
  // CR LF. Text without a CR is held back until a later call brings one.
  // Safe to call from any thread. Never raises.
  void AddToLog(const std::string& str, bool adddate = true, bool AddCrlf = true);

 private:
  void Recompute();
  std::chrono::system_clock::time_point Now() const;
  void WriteLine(const std::string& text);
  void Rotate();

  mutable std::mutex FLock;  // guards every field: callers run on several threads
  std::string FDirectory;
  std::string FExtension;
  std::int32_t FMaxSize;
  std::string FFName;
  std::int32_t FNumFiles;
  std::int32_t FOld;
  std::string FCurrent;
  TState FState;
  std::chrono::system_clock::time_point FDate;
  std::string FLine;
  bool Fdorotate;
  TClock FClock;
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
// their own log with TLogScope.
TLogOutput& logout();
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
void SetLogOutput(TLogOutput* log);

// Installs a log for the lifetime of a scope.
class TLogScope {
 public:
  explicit TLogScope(TLogOutput& log);
  ~TLogScope();
  TLogScope(const TLogScope&) = delete;
  TLogScope& operator=(const TLogScope&) = delete;

 private:
  TLogOutput* prev_;
};

// Exceptions caught inside a worker pass that keeps running (the serial
// worker, the network link's timer) are logged and handed to the reporter the
// application installed (its exception window); none is installed by default.
// The reporter is called on the worker's thread.
using WorkerExceptionReporter = std::function<void(const std::string& where, const std::string& what)>;
void SetWorkerExceptionReporter(WorkerExceptionReporter reporter);
void ReportWorkerException(const std::string& where, const std::exception& e);
