#pragma once
// The desktop app's host: what the core asks of a user goes to Qt windows on
// the user-interface thread. Calls from a worker thread are carried over to
// the user-interface thread and wait there for the answer; posted routines go
// through the main window's message queue. The app never pumps events for
// the core: ProcessEvents does nothing, because long work runs on workers.

#include <QObject>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

class QWidget;
class TMessageQueue;

class TQtHost : public THost {
 public:
  explicit TQtHost(TMessageQueue& queue);

  TMsgResult MessageBox(const std::string& text, TMsgButtons buttons) override;
  std::optional<std::string> AskSaveFileName(const std::string& proposedName) override;
  TOutputPort* OpenSelectedPort(const std::string& name) override;
  void Post(std::function<void()> routine) override;
  std::unique_ptr<TProgressSink> CreateProgress(const std::string& caption) override;
  void ReportException(const std::string& where, const std::exception& e) override;
  void ShowSizeLine(const std::string& text) override;
  std::optional<std::pair<int, int>> ScreenSize() const override;

  // --- what the windows plug in (set on the user-interface thread before use) ---
  // Parent of message boxes and the save dialog.
  QWidget* dialogParent = nullptr;
  // Shows a message and returns the answer; none: a QMessageBox.
  std::function<TMsgResult(const std::string& text, TMsgButtons buttons)> messageDialog;
  // Asks for a file name; none: a QFileDialog.
  std::function<std::optional<std::string>(const std::string& proposedName)> saveDialog;
  // Opens the selected port (the main window's OpenMenuClick); called on the
  // thread that runs the cut.
  std::function<TOutputPort*(const std::string& name)> portOpener;
  // Receives the size line on the user-interface thread.
  std::function<void(const std::string&)> sizeLine;
  // Shows the progress of a send on the user-interface thread: the fraction done.
  std::function<void(double fraction)> progress;
  // Receives a worker's exception report on the user-interface thread.
  std::function<void(const std::string& where, const std::string& message)> exceptionReport;

  // Every message shown, in order (any thread may read it through Messages()).
  std::vector<std::string> Messages() const;

 private:
  // Runs work on the user-interface thread and waits for it.
  void RunOnUiThread(const std::function<void()>& work);

  TMessageQueue& queue_;
  mutable std::mutex lock_;
  std::vector<std::string> messages_;
};
