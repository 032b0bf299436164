#pragma once
// The host: what the application layer needs from a user (desktop app, CLI,
// tests). Only the session in app/ calls it, around the jobs; no core code
// (settings, geometry, job, cutjob, comm) knows it exists.
//
// Threads: a session calls its host on the thread the session runs on. A
// desktop app that runs sessions on a worker thread marshals each call to its
// user-interface thread; a question (MessageBox with a choice,
// AskSaveFileName) blocks the worker until the user has answered.
//
// Rules for extending this class: only what truly needs a user belongs here;
// every new operation gets a default body, so adding one never breaks the
// other hosts.

#include <exception>
#include <optional>
#include <string>

// Buttons a message box can offer and the answer the user gave.
enum class MsgButtons { MbOk, MbOkCancel, MbYesNo, MbYesNoCancel };
enum class MsgResult { MrOk, MrCancel, MrYes, MrNo };

class Host {
 public:
  virtual ~Host() = default;

  // Shows a message box and waits for the answer. A host without a user
  // answers with the default (OK / Yes).
  virtual MsgResult MessageBox(const std::string& text, MsgButtons buttons = MsgButtons::MbOk);
  void ShowMessage(const std::string& text) { MessageBox(text, MsgButtons::MbOk); }

  // Asks for the name of a file to save to; nullopt when the user cancels.
  virtual std::optional<std::string> AskSaveFileName(const std::string& proposedName);

  // The main window's size line under the buttons.
  virtual void ShowSizeLine(const std::string& text) { (void)text; }

  // Shows an exception caught inside a worker pass that keeps running (the
  // exception window). Called on the worker's thread; see
  // SetWorkerExceptionReporter in settings/log.h.
  virtual void ReportException(const std::string& where, const std::string& what);
};
