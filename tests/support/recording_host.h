#pragma once
// A host for tests: records every message, answers dialogs from scripted
// values and runs posted routines when the test pumps them.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

class TRecordingHost : public THost {
 public:
  TMsgResult MessageBox(const std::string& text, TMsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
  void ProcessEvents() override;
  void Post(std::function<void()> routine) override;
  std::unique_ptr<TProgressSink> CreateProgress(const std::string& caption) override;
  void ReportException(const std::string& where, const std::exception& e) override;
  void ShowSizeLine(const std::string& text) override;
  TOutputPort* OpenSelectedPort(const std::string& name) override;

  // Runs every posted routine (ProcessEvents does the same).
  void RunPosted();

  // Scripted answers.
  std::optional<std::string> saveFileName;   // answer of the save dialog
  TMsgResult messageAnswer = TMsgResult::MR_OK;
  TOutputPort* port = nullptr;               // what OpenSelectedPort hands out

  // What was shown. Guarded by mutex() when read while other threads run.
  std::vector<std::string> messages;
  std::vector<std::string> exceptions;
  std::vector<std::string> sizeLines;
  std::vector<std::string> openedPorts;      // names asked of OpenSelectedPort
  std::vector<std::string> saveDialogNames;  // names proposed to the save dialog
  std::vector<std::string> progressCaptions;
  std::vector<double> progressValues;
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};
