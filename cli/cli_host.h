#pragma once
// The command-line tool's host: message boxes become lines on the error
// stream, the save dialog is answered by the file named on the command line,
// the size line is kept for the command to print, Ctrl+C sets canceled, the
// progress of a long send is printed on the error stream, and ports are
// opened through the same opener the desktop app uses.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/host.h"

class TPortOpener;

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
  // With a portOpener: opens the port named name through it (waiting as the
  // opener does) and watches what the send through it returns. Without one
  // opens nothing.
  TOutputPort* OpenSelectedPort(const std::string& name) override;
  // Prints "<caption> NN%" lines, one per tenth of the way.
  std::unique_ptr<TProgressSink> CreateProgress(const std::string& caption) override;

  // Opens the ports of OpenSelectedPort (not owned); nullptr: none.
  TPortOpener* portOpener = nullptr;
  // What the last send through an opened port returned; nullopt when none ran.
  std::optional<TDeliveryResult> LastDelivery() const;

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
  std::unique_ptr<TOutputPort> watchedPort_;
  std::optional<TDeliveryResult> lastDelivery_;
};
