#pragma once
// The host: everything the core needs from whoever runs it (desktop app, CLI,
// tests). The core never talks to a window; it asks the current host.
//
// Rules for extending this class: every new operation gets a default body here,
// so adding one never breaks the other hosts.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/output_port.h"

// Buttons a message box can offer and the answer the user gave.
enum class TMsgButtons { MB_OK, MB_OKCancel, MB_YesNo, MB_YesNoCancel };
enum class TMsgResult { MR_OK, MR_Cancel, MR_Yes, MR_No };

// A progress display for one long operation (a window in the desktop app, a
// line on standard error in the CLI). Fractions run from 0 to 1.
class TProgressSink {
 public:
  virtual ~TProgressSink() = default;
  virtual void SetPercent(double fraction) = 0;
};

class THost {
 public:
  virtual ~THost() = default;

  // Shows a message box and waits for the answer. A host without a user
  // answers with the default (OK / Yes).
  virtual TMsgResult MessageBox(const std::string& text, TMsgButtons buttons = TMsgButtons::MB_OK);
  void ShowMessage(const std::string& text) { MessageBox(text, TMsgButtons::MB_OK); }

  // Asks for the name of a file to save to; nullopt when the user cancels.
  virtual std::optional<std::string> AskSaveFileName(const std::string& proposedName);

  // Opens the output port of the given name for a cut (the main window's
  // open command) and returns it, still owned by the host; nullptr when no
  // port could be opened. The default opens nothing.
  virtual TOutputPort* OpenSelectedPort(const std::string& name);

  // Lets the user interface process its pending events during a long wait on
  // the user-interface thread.
  virtual void ProcessEvents() {}

  // Runs routine on the user-interface thread, after what is already queued.
  // Callable from any thread. The default runs it at once on the caller's thread.
  virtual void Post(std::function<void()> routine);

  // Creates a progress display with the given caption; may return nullptr
  // when the host shows no progress.
  virtual std::unique_ptr<TProgressSink> CreateProgress(const std::string& caption);

  // Reports an exception caught inside a worker pass that keeps running.
  virtual void ReportException(const std::string& where, const std::exception& e);

  // The main window's size line (preview and cut actions show it there).
  virtual void ShowSizeLine(const std::string& text) { (void)text; }

  // Width and height of the main screen in pixels; nullopt when the host has
  // no screen.
  virtual std::optional<std::pair<int, int>> ScreenSize() const { return std::nullopt; }

  // Cancel and exit requests. Every wait of the core ends when either is set.
  // Any thread may set or read them.
  std::atomic<bool> canceled{false};
  std::atomic<bool> exitrequest{false};
  bool StopRequested() const { return canceled.load() || exitrequest.load(); }
};

// The process-wide host. Until a host is installed, a silent default host
// (answers OK, runs posted routines at once, shows nothing) is current.
THost& host();
// Installs h as the current host (nullptr restores the silent default). The
// caller keeps ownership and must keep h alive while it is installed.
void SetHost(THost* h);

// Installs a host for the lifetime of a scope (tests, the CLI's main).
class THostScope {
 public:
  explicit THostScope(THost& h) : prev_(&host()) { SetHost(&h); }
  ~THostScope() { SetHost(prev_); }
  THostScope(const THostScope&) = delete;
  THostScope& operator=(const THostScope&) = delete;

 private:
  THost* prev_;
};
