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

QMessageBox::StandardButtons ButtonsOf(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::MB_OK:
      return QMessageBox::Ok;
    case TMsgButtons::MB_OKCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgButtons::MB_YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case TMsgButtons::MB_YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

TMsgResult ResultOf(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return TMsgResult::MR_Cancel;
    case QMessageBox::Yes:
      return TMsgResult::MR_Yes;
    case QMessageBox::No:
      return TMsgResult::MR_No;
    default:
      return TMsgResult::MR_OK;
  }
}

}  // namespace

TQtHost::TQtHost(TMessageQueue& queue) : queue_(queue) {}

bool TQtHost::RunOnUiThread(const std::function<void()>& work) {
  if (QThread::currentThread() == queue_.thread()) {
    work();
    return true;
  }
  // The hand-over goes through the queue's lock and this one, so the worker
  // sees everything the user-interface thread wrote.
  auto done = std::make_shared<bool>(false);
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
  answered_.wait(guard, [&] { return *done || abandoned_; });
  return *done;
}

void TQtHost::Abandon() {
  const std::lock_guard<std::mutex> guard(lock_);
  abandoned_ = true;
  answered_.notify_all();
}

std::vector<std::string> TQtHost::Messages() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

TMsgResult TQtHost::MessageBox(const std::string& text, TMsgButtons buttons) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(text);
  }
  logout().AddToLog("ShowMessage: " + text, true, true);
  TMsgResult result = THost::MessageBox(text, buttons);  // the answer when nobody is left to ask
  RunOnUiThread([&] {
    if (beforeDialog) beforeDialog();
    if (messageDialog) {
      result = messageDialog(text, buttons);
      return;
    }
    result = ResultOf(ShowMessageBox(dialogParent, QMessageBox::Information, kAppTitle,
                                     QString::fromStdString(text), ButtonsOf(buttons)));
  });
  return result;
}

std::optional<std::string> TQtHost::AskSaveFileName(const std::string& proposedName) {
  std::optional<std::string> answer;
  RunOnUiThread([&] {
    answer = saveDialog ? saveDialog(proposedName) : AskCommandFileName(dialogParent, proposedName);
  });
  return answer;
}

void TQtHost::ReportException(const std::string& where, const std::string& what) {
  queue_.Post([report = exceptionReport, where, message = what] {
    if (report) report(where, message);
  });
}

void TQtHost::ShowSizeLine(const std::string& text) {
  queue_.Post([show = sizeLine, text] {
    if (show) show(text);
  });
}
