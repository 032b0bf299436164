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

TNoWaitForm::TNoWaitForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Show Message");
  setObjectName("NoWaitForm");
  setFixedSize(596, 132);
  Memo1_ = new QPlainTextEdit(this);
  Memo1_->setObjectName("Memo1");
  Memo1_->setReadOnly(true);
  Memo1_->setGeometry(0, 0, 596, 97);
  OkBtn_ = new QPushButton("Ok", this);
  OkBtn_->setObjectName("OkBtn");
  OkBtn_->setGeometry(596 - 88, 101, 80, 27);
  Memo1_->setToolTip("The latest messages, newest first, each after its time of day");
  OkBtn_->setToolTip("Close this window; the messages are kept");
  connect(OkBtn_, &QPushButton::clicked, this, &TNoWaitForm::OkBtnClick);
}

void TNoWaitForm::add(const std::string& msg, TWaitShow show) {
  logout().AddToLog(msg, true, true);
  const QString line = QTime::currentTime().toString("hh:mm:ss ") + QString::fromStdString(msg);
  QStringList lines = Memo1_->toPlainText().split('\n');
  if (Memo1_->toPlainText().isEmpty()) lines.clear();
  lines.prepend(line);
  while (lines.size() > kHistoryLines) lines.removeLast();
  Memo1_->setPlainText(lines.join('\n'));
  if (show == TWS_ShowNoWait) doashow();
  if (show == TWS_Pause)
    ShowMessageBox(this, QMessageBox::Information, windowTitle(), QString::fromStdString(msg));
}

void TNoWaitForm::clear() {
  Memo1_->clear();
}

void TNoWaitForm::doashow() {
  if (isVisible()) hide();
  show();
  raise();
}

void TNoWaitForm::OkBtnClick() {
  hide();
}
