#pragma once
// The desktop app's host: what the session asks of a user goes to Qt windows
// on the user-interface thread. The session runs on a worker thread; each
// call is carried over to the user-interface thread and, for a question,
// waits there for the answer. Shown texts (size line, worker exceptions) are
// queued through the main window's message queue.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

class QWidget;
class MessageQueue;

class QtHost : public Host {
 public:
  explicit QtHost(MessageQueue& queue);

  MsgResult MessageBox(const std::string& text, MsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
  void ShowSizeLine(const std::string& text) override;
  void ReportException(const std::string& where, const std::string& what) override;

  // --- what the windows plug in (set on the user-interface thread before use) ---
  // Parent of message boxes and the save dialog.
  QWidget* dialogParent = nullptr;
  // Shows a message and returns the answer; none: a QMessageBox.
  std::function<MsgResult(const std::string& text, MsgButtons buttons)> messageDialog;
  // Asks for a file name; none: a QFileDialog.
  std::function<std::optional<std::string>(const std::string& proposedName)> saveDialog;
  // Run on the user-interface thread before a message box opens (a window
  // the message should not hide behind can step aside).
  std::function<void()> beforeDialog;
  // Receives the size line on the user-interface thread.
  std::function<void(const std::string&)> sizeLine;
  // Receives a worker's exception report on the user-interface thread.
  std::function<void(const std::string& where, const std::string& message)> exceptionReport;

  // Every message shown, in order (any thread).
  std::vector<std::string> Messages() const;

  // The window is going away (user-interface thread): questions still
  // waiting, and any asked later, get the default answer (OK, no file).
  void Abandon();

 private:
  // Runs work on the user-interface thread and waits for it; false when the
  // window was abandoned first (work then never runs).
  bool RunOnUiThread(const std::function<void()>& work);

  MessageQueue& queue_;
  mutable std::mutex lock_;  // guards messages_, abandoned_ and the calls' done flags
  std::condition_variable answered_;
  std::vector<std::string> messages_;
  bool abandoned_ = false;
};
