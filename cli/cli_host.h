#pragma once
// The command-line tool's host: message boxes become lines on the error
// stream, the save dialog is answered by the file named on the command line,
// the size line is kept for the command to print, and Ctrl+C sets canceled.

#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

#include "app/host.h"

class TCliHost : public THost {
 public:
  // Messages go to messages; while this host lives, SIGINT sets canceled
  // (a second SIGINT ends the process as usual).
  explicit TCliHost(std::ostream& messages);
  ~TCliHost() override;
  TCliHost(const TCliHost&) = delete;
  TCliHost& operator=(const TCliHost&) = delete;

  // Writes the text as one line and answers with the default (OK / Yes).
  TMsgResult MessageBox(const std::string& text, TMsgButtons buttons) override;
  // The name set in saveFileName; nullopt (canceled) when none was given.
  std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
  void ShowSizeLine(const std::string& text) override;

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
