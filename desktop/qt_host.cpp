/*
 * Carries the host's requests from the session's worker thread to the user-interface thread.
 * Questions run there through RunOnUiThread, which blocks the worker until they are answered or
 * until Abandon is called. Reports and the size line are posted to the queue without waiting. The
 * lock guards the shown messages, the abandon flag and each call's done flag.
 */
#include "desktop/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "desktop/file_dialogs.h"
#include "desktop/message_box.h"
#include "desktop/message_queue.h"
#include "settings/log.h"

namespace {

const char* const kAppTitle = "OrvexPrintMac";

QMessageBox::StandardButtons ButtonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::MbOk:
      return QMessageBox::Ok;
    case MsgButtons::MbOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::MbYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::MbYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // Reached only for a value outside the enum.
  return QMessageBox::Ok;
}

MsgResult ResultOf(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return MsgResult::MrCancel;
    case QMessageBox::Yes:
      return MsgResult::MrYes;
    case QMessageBox::No:
      return MsgResult::MrNo;
    default:
      return MsgResult::MrOk;
  }
}

}  // namespace

QtHost::QtHost(MessageQueue& queue) : queue_(queue) {}

bool QtHost::RunOnUiThread(const std::function<void()>& work) {
  // When the caller is already on the queue's thread, work runs at once, so a question never waits
  // on the event loop that it is itself blocking.
  if (QThread::currentThread() == queue_.thread()) {
    work();
    return true;
  }
  // The hand-over goes through the queue's lock and this one, so the worker
  // sees everything the user-interface thread wrote.
  auto done = std::make_shared<bool>(false);
  // done is shared so the flag stays valid for whichever side finishes last.
  queue_.Post([this, &work, done] {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (abandoned_) return;  // the asking worker has gone on without an answer
    }
    work();
    const std::lock_guard<std::mutex> guard(lock_);
    *done = true;
    answered_.notify_all();
  });
  std::unique_lock<std::mutex> guard(lock_);
  // Wakes on an answer or on Abandon, and returns false only in the second case.
  answered_.wait(guard, [&] { return *done || abandoned_; });
  return *done;
}

void QtHost::Abandon() {
  const std::lock_guard<std::mutex> guard(lock_);
  abandoned_ = true;
  answered_.notify_all();
}

std::vector<std::string> QtHost::Messages() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

MsgResult QtHost::MessageBox(const std::string& text, MsgButtons buttons) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(text);
  }
  Logout().AddToLog("ShowMessage: " + text, true, true);
  // Set before asking, so an abandoned window still returns the base class's answer.
  MsgResult result = Host::MessageBox(text, buttons);  // the answer when nobody is left to ask
  RunOnUiThread([&] {
    if (beforeDialog) beforeDialog();
    if (messageDialog) {
      result = messageDialog(text, buttons);
      return;
    }
    // For example, MbYesNo with No clicked gives MrNo; any button not mapped in ResultOf reads as
    // MrOk.
    result = ResultOf(ShowMessageBox(dialogParent, QMessageBox::Information, kAppTitle,
                                     QString::fromStdString(text), ButtonsOf(buttons)));
  });
  return result;
}

std::optional<std::string> QtHost::AskSaveFileName(const std::string& proposedName) {
  std::optional<std::string> answer;
  RunOnUiThread([&] {
    answer = saveDialog ? saveDialog(proposedName) : AskCommandFileName(dialogParent, proposedName);
  });
  return answer;
}

void QtHost::ReportException(const std::string& where, const std::string& what) {
  // The callback is copied when the task is posted, so later changes to exceptionReport do not
  // affect reports already queued.
  queue_.Post([report = exceptionReport, where, message = what] {
    if (report) report(where, message);
  });
}

void QtHost::ShowSizeLine(const std::string& text) {
  queue_.Post([show = sizeLine, text] {
    if (show) show(text);
  });
}
