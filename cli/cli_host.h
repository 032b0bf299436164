#pragma once
// The command-line tool's host: message boxes become lines on the error
// stream, the save dialog is answered by the file named on the command line,
// and the size line is kept for the command to print.
//
// CliInterrupt turns Ctrl+C into a stop request on a stop source, and
// CliProgress prints the progress of a send on the error stream.

#include <atomic>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/cut_session.h"
#include "app/host.h"
#include "comm/transfer_meter.h"
#include "settings/stop_token.h"

class CliHost : public Host {
 public:
  explicit CliHost(std::ostream& messages) : messages_(messages) {}

  // Writes the text as one line and answers with the default (OK / Yes).
  MsgResult MessageBox(const std::string& text, MsgButtons buttons) override;
  // The name set in saveFileName; nullopt (canceled) when none was given.
  std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
  void ShowSizeLine(const std::string& text) override;
  void ReportException(const std::string& where, const std::string& what) override;

  // The answer of the save dialog.
  std::optional<std::string> saveFileName;
  // The size line as the main window would show it now.
  std::string SizeLine() const;
  // How many messages were shown.
  int MessageCount() const;

 private:
  std::ostream& messages_;
  mutable std::mutex lock_;
  std::string sizeLine_;
  int messageCount_ = 0;
};

// While it lives, the first SIGINT requests a stop on Stop(); a second one
// ends the process as usual, so a wait that never looks at the token cannot
// trap the user. Only one may live at a time.
class CliInterrupt {
 public:
  CliInterrupt();
  ~CliInterrupt();
  CliInterrupt(const CliInterrupt&) = delete;
  CliInterrupt& operator=(const CliInterrupt&) = delete;

  orvex::stop_token Stop() const { return source_.get_token(); }
  bool Interrupted() const { return source_.stop_requested(); }

 private:
  orvex::stop_source source_;
  // The signal handler may only set a flag; this thread turns it into the stop.
  orvex::jthread watcher_;
};

// Prints "Send Message Progress NN% B of N bytes, R kB/s, T s left" lines,
// one per tenth of a send's way passed, from the bytes the cutter accepted.
class CliProgress {
 public:
  explicit CliProgress(std::ostream& out) : out_(out) {}
  // Counts without printing (a send to the null port reaches no cutter).
  bool quiet = false;
  // The send of bytes begins now; pace, for a serial line, keeps the time
  // left honest from the first chunk on.
  void Start(std::int64_t bytes, std::optional<LinePace> pace = std::nullopt);
  void operator()(std::string_view stage, double fraction);
  // The bytes of the send and the seconds it has taken so far.
  std::int64_t Bytes() const { return meter_ ? meter_->Total() : 0; }
  double Seconds() const { return meter_ ? meter_->Seconds() : 0; }

 private:
  std::ostream& out_;
  int shown_ = 0;
  std::optional<TransferMeter> meter_;
};

// A temporary file that disappears with the object, for output that must
// pass through a file on its way to standard output.
class TempOutput {
 public:
  TempOutput();
  ~TempOutput();
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;
  const std::string& Name() const { return name_; }
  // Writes the file's bytes to out.
  void CopyTo(std::ostream& out) const;

 private:
  std::string name_;
};
