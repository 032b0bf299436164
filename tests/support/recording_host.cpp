/*
 * Records every message, save-dialog name, exception and size line under one mutex, answering with
 * the preset messageAnswer and saveFileName.
 */
#include "recording_host.h"

MsgResult RecordingHost::MessageBox(const std::string& text, MsgButtons buttons) {
  (void)buttons;
  std::lock_guard<std::mutex> lock(mutex_);
  messages.push_back(text);
  return messageAnswer;
}

std::optional<std::string> RecordingHost::AskSaveFileName(const std::string& proposedName) {
  std::lock_guard<std::mutex> lock(mutex_);
  saveDialogNames.push_back(proposedName);
  return saveFileName;
}

void RecordingHost::ReportException(const std::string& where, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored as where, a colon and a space, then what.
  exceptions.push_back(where + ": " + what);
}

void RecordingHost::ShowSizeLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  sizeLines.push_back(text);
}
