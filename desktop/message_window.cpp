/*
 * Keeps a short message history in a read-only text box. Add logs each message, puts it with its
 * time of day on top and trims to kHistoryLines. It then shows the window or a modal box as asked.
 * OK only hides the window, so the history survives.
 */
#include "desktop/message_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTime>

#include "desktop/message_box.h"
#include "settings/log.h"

namespace {
constexpr int kHistoryLines = 20;
}

NoWaitWindow::NoWaitWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Show Message");
  setObjectName("NoWaitForm");
  setFixedSize(596, 132);
  memo1_ = new QPlainTextEdit(this);
  memo1_->setObjectName("Memo1");
  memo1_->setReadOnly(true);
  memo1_->setGeometry(0, 0, 596, 97);
  okBtn_ = new QPushButton("Ok", this);
  okBtn_->setObjectName("OkBtn");
  okBtn_->setGeometry(596 - 88, 101, 80, 27);
  memo1_->setToolTip("The latest messages, newest first, each after its time of day");
  okBtn_->setToolTip("Close this window; the messages are kept");
  connect(okBtn_, &QPushButton::clicked, this, &NoWaitWindow::OkBtnClick);
}

void NoWaitWindow::Add(const std::string& msg, WaitShow show) {
  Logout().AddToLog(msg, true, true);
  const QString line = QTime::currentTime().toString("hh:mm:ss ") + QString::fromStdString(msg);
  QStringList lines = memo1_->toPlainText().split('\n');
  // Splitting empty text yields one empty item, which would otherwise become a blank line under
  // the first message.
  if (memo1_->toPlainText().isEmpty()) lines.clear();
  // Newest first: with 20 lines stored, the new one makes 21 and the oldest is dropped.
  lines.prepend(line);
  while (lines.size() > kHistoryLines) lines.removeLast();
  memo1_->setPlainText(lines.join('\n'));
  if (show == TwsShowNoWait) DoAShow();
  // TwsPause blocks in the modal box until the user closes it; TwsAddOnly only records.
  if (show == TwsPause)
    ShowMessageBox(this, QMessageBox::Information, windowTitle(), QString::fromStdString(msg));
}

void NoWaitWindow::clear() {
  memo1_->clear();
}

void NoWaitWindow::DoAShow() {
  // An open window is hidden, shown again and raised, so it comes up in front.
  if (isVisible()) hide();
  show();
  raise();
}

void NoWaitWindow::OkBtnClick() {
  hide();
}
