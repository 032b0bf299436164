#include "desktop/qt_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <stdexcept>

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

// Progress of one send: every update is queued to the user-interface thread.
class TQueuedProgress : public TProgressSink {
 public:
  TQueuedProgress(TMessageQueue& queue, std::function<void(double)> show)
      : queue_(queue), show_(std::move(show)) {}
  void SetPercent(double fraction) override {
    queue_.Post([show = show_, fraction] {
      if (show) show(fraction);
    });
  }

 private:
  TMessageQueue& queue_;
  std::function<void(double)> show_;
};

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

TOutputPort* TQtHost::OpenSelectedPort(const std::string& name) { return portOpener ? portOpener(name) : nullptr; }

void TQtHost::Post(std::function<void()> routine) { queue_.Post(std::move(routine)); }

std::unique_ptr<TProgressSink> TQtHost::CreateProgress(const std::string& caption) {
  (void)caption;
  return std::make_unique<TQueuedProgress>(queue_, progress);
}

void TQtHost::ReportException(const std::string& where, const std::exception& e) {
  queue_.Post([report = exceptionReport, where, message = std::string(e.what())] {
    if (report) report(where, message);
  });
}

void TQtHost::ShowSizeLine(const std::string& text) {
  queue_.Post([show = sizeLine, text] {
    if (show) show(text);
  });
}

std::optional<std::pair<int, int>> TQtHost::ScreenSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const QRect r = screen->geometry();
  return std::make_pair(r.width(), r.height());
}
