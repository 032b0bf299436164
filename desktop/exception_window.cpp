#include "desktop/exception_window.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWidth = 537;
constexpr int kUserPanelHeight = 197;
constexpr int kCompactExtra = 35;
constexpr int kDetailsExtra = 160 + 27;
constexpr int kLessExtra = 27;
const char* const kDetailsCaption = "Details ...";
const char* const kLessCaption = "Less ...";

TExceptionReportForm* currentForm = nullptr;

// Where map lookups are anchored: a routine of this window's creation.
__attribute__((noinline)) std::uintptr_t FormCreateAnchor() {
  return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

std::string DisappearText(int milliseconds) {
  return "This form will disappear in " + std::to_string(milliseconds / 1000) + " second(s)";
}

// Drops the oldest lines so that at most maxLines remain.
void CutMemo(QPlainTextEdit& memo, int maxLines) {
  QStringList lines = memo.toPlainText().split('\n');
  if (memo.toPlainText().isEmpty() || lines.size() <= maxLines) return;
  lines = lines.mid(lines.size() - maxLines);
  memo.setPlainText(lines.join('\n'));
}

void AppendLine(QPlainTextEdit& memo, const std::string& line) {
  memo.appendPlainText(QString::fromStdString(line));
}

void CaretToEnd(QPlainTextEdit& memo) {
  memo.moveCursor(QTextCursor::End);
  memo.ensureCursorVisible();
}

std::string AddressText(std::uintptr_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace

TExceptionReportForm::TExceptionReportForm(const std::string& programPath, QWidget* parent)
    : QWidget(parent, Qt::Window),
      FMapFile(programPath.empty() ? std::string() : LinkMapFileName(programPath)) {
  setObjectName("ExceptionReportForm");
  setWindowTitle("Exception");
  FMap.SetAnchor(FormCreateAnchor());

  UserExceptionPanel_ = new QWidget(this);
  UserExceptionPanel_->setObjectName("UserExceptionPanel");
  UserExceptionPanel_->setFixedHeight(kUserPanelHeight);
  UserMemo_ = new QPlainTextEdit(UserExceptionPanel_);
  UserMemo_->setObjectName("UserMemo");
  UserMemo_->setReadOnly(true);
  UserMemo_->setFixedHeight(145);
  PauseButton_ = new QPushButton("Pause", UserExceptionPanel_);
  PauseButton_->setObjectName("PauseButton");
  MoreButton_ = new QPushButton(kDetailsCaption, UserExceptionPanel_);
  MoreButton_->setObjectName("MoreButton");
  IgnoreButton_ = new QPushButton("Ignore", UserExceptionPanel_);
  IgnoreButton_->setObjectName("IgnoreButton");
  NoRedisplayCheckBox_ = new QCheckBox("Check to Disable this box until restart", UserExceptionPanel_);
  NoRedisplayCheckBox_->setObjectName("NoRedisplayCheckBox");
  disappear_ = new QLabel(QString::fromStdString(DisappearText(FShowTime)), UserExceptionPanel_);
  disappear_->setObjectName("disappear");
  UserMemo_->setToolTip("What went wrong, newest last");
  PauseButton_->setToolTip("Keep this window open instead of letting it close by itself");
  MoreButton_->setToolTip("Show or hide the details for a bug report: where in the program it happened");
  IgnoreButton_->setToolTip("Close this window; the program carries on");
  NoRedisplayCheckBox_->setToolTip("Do not bring this window up again until the program is started anew");
  disappear_->setToolTip("The window closes by itself after this time; Pause keeps it open");
  // The memo on top; below it the buttons, then the check box over the countdown.
  auto* notes = new QVBoxLayout;
  notes->setSpacing(2);
  notes->addWidget(NoRedisplayCheckBox_);
  notes->addWidget(disappear_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 0, 8, 0);
  for (QPushButton* b : {PauseButton_, MoreButton_, IgnoreButton_}) {
    b->setMinimumWidth(88);
    row->addWidget(b);
  }
  row->addSpacing(8);
  row->addLayout(notes);
  row->addStretch(1);
  auto* userLayout = new QVBoxLayout(UserExceptionPanel_);
  userLayout->setContentsMargins(0, 0, 0, 4);
  userLayout->addWidget(UserMemo_);
  userLayout->addLayout(row);

  ProgrammerExceptionPanel_ = new QWidget(this);
  ProgrammerExceptionPanel_->setObjectName("ProgrammerExceptionPanel");
  ProgrammerMemo_ = new QPlainTextEdit(ProgrammerExceptionPanel_);
  ProgrammerMemo_->setObjectName("ProgrammerMemo");
  ProgrammerMemo_->setReadOnly(true);
  ProgrammerMemo_->setToolTip("Each report with the routine and the place in the program, for a bug report");
  auto* programmerLayout = new QVBoxLayout(ProgrammerExceptionPanel_);
  programmerLayout->setContentsMargins(0, 0, 0, 0);
  programmerLayout->addWidget(ProgrammerMemo_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(UserExceptionPanel_);
  layout->addWidget(ProgrammerExceptionPanel_, 1);

  Timer_ = new QTimer(this);
  Timer_->setObjectName("Timer");
  Timer_->setInterval(FShowTime);
  connect(Timer_, &QTimer::timeout, this, &TExceptionReportForm::TimerTimer);
  connect(PauseButton_, &QPushButton::clicked, this, &TExceptionReportForm::PauseButtonClick);
  connect(MoreButton_, &QPushButton::clicked, this, &TExceptionReportForm::MoreButtonClick);
  connect(IgnoreButton_, &QPushButton::clicked, this, &TExceptionReportForm::IgnoreButtonClick);

  disappear_->hide();
  PauseButton_->hide();
  ProgrammerExceptionPanel_->hide();
  SetCompactHeight(kCompactExtra);
}

TExceptionReportForm::~TExceptionReportForm() {
  if (currentForm == this) currentForm = nullptr;
}

void TExceptionReportForm::SetCompactHeight(int extra) {
  // As wide as the layout needs for its texts, at least the designed width.
  setFixedSize(std::max(kWidth, UserExceptionPanel_->sizeHint().width()), kUserPanelHeight + extra);
}

void TExceptionReportForm::SetShowTime(int milliseconds) {
  FShowTime = milliseconds;
  disappear_->setText(QString::fromStdString(DisappearText(milliseconds)));
  Timer_->setInterval(milliseconds);
}

void TExceptionReportForm::Record(const std::string& routineLine, const std::string& message,
                                  const std::string& where, const std::exception* E) {
  CutMemo(*UserMemo_, kMaxReportMemoLines);
  CutMemo(*ProgrammerMemo_, kMaxReportMemoLines);
  const std::string time = QDateTime::currentDateTime().toString("MM/dd/yyyy hh:mm:ss.zzz").toStdString();
  AppendLine(*UserMemo_, time + " " + routineLine);
  if (!message.empty()) AppendLine(*UserMemo_, message);
  AppendLine(*ProgrammerMemo_, time + " " + routineLine);
  if (!(message + where).empty()) AppendLine(*ProgrammerMemo_, message + where);
  if (E) AppendLine(*ProgrammerMemo_, E->what());
  CaretToEnd(*UserMemo_);
  CaretToEnd(*ProgrammerMemo_);
}

void TExceptionReportForm::Report(const std::string& routine, const std::string& message,
                                  const std::exception* E, TExceptAction action, std::uintptr_t address) {
  if (FMapFile.empty())
    FMap.SetText({});
  else
    FMap.Load(FMapFile);
  const std::string routineLine = "Exception in routine " + routine;
  const std::string where =
      address != 0 ? " at " + AddressText(address) + FMap.lookup(address) : std::string();
  if (action == ExceptActionDefault) action = ActionDefault;

  if (action == ExceptActionShowMessageAndIgnore || action == ExceptTimedDisplayAndIgnore)
    Record(routineLine, message, where, E);

  if (OverrideActions.count(action) && OnExceptionMessage) {
    OnExceptionMessage(routineLine, where, message, "", E, action);
    return;
  }
  if (OnLogMessageRoutine) {
    OnLogMessageRoutine(routineLine, true);
    if (!message.empty()) OnLogMessageRoutine(message, true);
    if (!where.empty()) OnLogMessageRoutine(where, false);
    if (E) OnLogMessageRoutine(E->what(), false);
  }
  if (action == ExceptTimedDisplayAndIgnore) {
    Timer_->stop();
    IgnoreButton_->hide();
    PauseButton_->show();
    disappear_->show();
    if (!isVisible() && !NoRedisplayCheckBox_->isChecked()) show();
    Timer_->start();
  } else if (action != ExceptActionLogMessageAndIgnore) {
    Timer_->stop();
    PauseButton_->hide();
    disappear_->hide();
    IgnoreButton_->show();
    if (!NoRedisplayCheckBox_->isChecked()) {
      setWindowModality(Qt::ApplicationModal);
      show();
      // A modal display: wait here until the user dismisses the window.
      QEventLoop wait;
      connect(this, &TExceptionReportForm::Hidden, &wait, &QEventLoop::quit);
      wait.exec();
      setWindowModality(Qt::NonModal);
    }
  }
}

void TExceptionReportForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit Hidden();
}

void TExceptionReportForm::PauseButtonClick() {
  IgnoreButton_->show();
  Timer_->stop();
  PauseButton_->hide();
  disappear_->hide();
}

void TExceptionReportForm::MoreButtonClick() {
  PauseButtonClick();
  if (MoreButton_->text() == kDetailsCaption) {
    ProgrammerExceptionPanel_->show();
    MoreButton_->setText(kLessCaption);
    SetCompactHeight(kDetailsExtra);
    ProgrammerMemo_->setFocus();
    CaretToEnd(*ProgrammerMemo_);
  } else {
    ProgrammerExceptionPanel_->hide();
    MoreButton_->setText(kDetailsCaption);
    SetCompactHeight(kLessExtra);
  }
}

void TExceptionReportForm::IgnoreButtonClick() {
  if (isVisible()) hide();
}

void TExceptionReportForm::TimerTimer() {
  Timer_->stop();
  PauseButton_->hide();
  disappear_->hide();
  if (isVisible()) hide();
}

void SetExceptionReportForm(TExceptionReportForm* form) {
  currentForm = form;
}
TExceptionReportForm* ExceptionReportForm() {
  return currentForm;
}

void ExceptionReportAt(const std::string& routine, const std::string& message, const std::exception* E,
                       TExceptAction action, std::uintptr_t address) {
  TExceptionReportForm* form = currentForm;
  if (!form) return;
  try {
    form->Report(routine, message, E, action, address);
  } catch (...) {
    // A report never raises.
  }
}

__attribute__((noinline)) void ExceptionReport(const std::string& routine, const std::string& message,
                                               const std::exception* E, TExceptAction action) {
  const std::uintptr_t address =
      std::current_exception() ? reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) : 0;
  ExceptionReportAt(routine, message, E, action, address);
}
