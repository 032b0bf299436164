#pragma once
// A host for tests: records every message and answers dialogs from scripted
// values.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

class RecordingHost : public Host {
 public:
  MsgResult MessageBox(const std::string& text, MsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
  void ReportException(const std::string& where, const std::string& what) override;
  void ShowSizeLine(const std::string& text) override;

  // Scripted answers.
  std::optional<std::string> saveFileName;  // answer of the save dialog
  MsgResult messageAnswer = MsgResult::MrOk;

  // What was shown. Guarded by mutex() when read while other threads run.
  std::vector<std::string> messages;
  std::vector<std::string> exceptions;
  std::vector<std::string> sizeLines;
  std::vector<std::string> saveDialogNames;  // names proposed to the save dialog
  std::mutex& Mutex() { return mutex_; }

 private:
  std::mutex mutex_;
};
