#include "desktop/qt_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "desktop/message_queue.h"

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

void TQtHost::RunOnUiThread(const std::function<void()>& work) {
  if (QThread::currentThread() == queue_.thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(&queue_, work, Qt::BlockingQueuedConnection);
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
  TMsgResult result = TMsgResult::MR_OK;
  RunOnUiThread([&] {
    if (messageDialog) {
      result = messageDialog(text, buttons);
      return;
    }
    result = ResultOf(QMessageBox::information(dialogParent, kAppTitle, QString::fromStdString(text),
                                               ButtonsOf(buttons)));
  });
  return result;
}

namespace {
std::optional<std::string> AskWithFileDialog(QWidget* parent, const std::string& proposedName) {
  const QString name = QFileDialog::getSaveFileName(parent, "Save", QString::fromStdString(proposedName));
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}
}  // namespace

std::optional<std::string> TQtHost::AskSaveFileName(const std::string& proposedName) {
  std::optional<std::string> answer;
  RunOnUiThread([&] {
    answer = saveDialog ? saveDialog(proposedName) : AskWithFileDialog(dialogParent, proposedName);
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
