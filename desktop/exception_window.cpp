/*
 * Builds and drives the exception window. Its user panel holds a memo, the Pause, Details and
 * Ignore buttons, a no-redisplay check box and a countdown label; its programmer panel, hidden at
 * first, holds a second memo. Report reloads the link map and names the reporting address, then
 * records the text in both memos for the two display actions. It then either hands the report to
 * onExceptionMessage for an override action, or logs it through onLogMessageRoutine and shows the
 * window, timed or modal. A module-level pointer set with SetExceptionReportForm picks the window
 * that ExceptionReportAt and ExceptionReport use.
 */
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

// The window height is kUserPanelHeight plus an extra that depends on state: 35 at start, 187 with
// details open and 27 after they close.
constexpr int kWidth = 537;
constexpr int kUserPanelHeight = 197;
constexpr int kCompactExtra = 35;
constexpr int kDetailsExtra = 160 + 27;
constexpr int kLessExtra = 27;
// MoreButtonClick compares the button text with kDetailsCaption to choose its direction, so the
// two captions must stay distinct.
const char* const kDetailsCaption = "Details ...";
const char* const kLessCaption = "Less ...";

// The destructor clears this pointer when it points at the dying window, so later reports do
// nothing.
ExceptionReportWindow* currentForm = nullptr;

// Where map lookups are anchored: a routine of this window's creation.
__attribute__((noinline)) std::uintptr_t FormCreateAnchor() {
  // Returns an address in the calling constructor; noinline keeps this a real call so that the
  // address lies in that code.
  return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

// Shows whole seconds, truncated: 5000 gives "5 second(s)" and 1500 gives "1 second(s)".
std::string DisappearText(int milliseconds) {
  return "This form will disappear in " + std::to_string(milliseconds / 1000) + " second(s)";
}

// Drops the oldest lines so that at most maxLines remain.
void CutMemo(QPlainTextEdit& memo, int maxLines) {
  QStringList lines = memo.toPlainText().split('\n');
  if (memo.toPlainText().isEmpty() || lines.size() <= maxLines) return;
  // With 502 lines and maxLines 500, mid(2) keeps the last 500. Record trims before it appends, so
  // a memo can hold up to three lines over the limit.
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
  // Prints at least eight hex digits, zero-padded; wider addresses print in full within the
  // 32-byte buffer.
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace

ExceptionReportWindow::ExceptionReportWindow(const std::string& programPath, QWidget* parent)
    : QWidget(parent, Qt::Window),
      mapFile_(programPath.empty() ? std::string() : LinkMapFileName(programPath)) {
  setObjectName("ExceptionReportForm");
  setWindowTitle("Exception");
  map_.SetAnchor(FormCreateAnchor());

  userExceptionPanel_ = new QWidget(this);
  userExceptionPanel_->setObjectName("UserExceptionPanel");
  userExceptionPanel_->setFixedHeight(kUserPanelHeight);
  userMemo_ = new QPlainTextEdit(userExceptionPanel_);
  userMemo_->setObjectName("UserMemo");
  userMemo_->setReadOnly(true);
  userMemo_->setFixedHeight(145);
  pauseButton_ = new QPushButton("Pause", userExceptionPanel_);
  pauseButton_->setObjectName("PauseButton");
  moreButton_ = new QPushButton(kDetailsCaption, userExceptionPanel_);
  moreButton_->setObjectName("MoreButton");
  ignoreButton_ = new QPushButton("Ignore", userExceptionPanel_);
  ignoreButton_->setObjectName("IgnoreButton");
  noRedisplayCheckBox_ = new QCheckBox("Check to Disable this box until restart", userExceptionPanel_);
  noRedisplayCheckBox_->setObjectName("NoRedisplayCheckBox");
  // Uses the default showTime_ of 5000 ms until SetShowTime changes it.
  disappear_ = new QLabel(QString::fromStdString(DisappearText(showTime_)), userExceptionPanel_);
  disappear_->setObjectName("disappear");
  userMemo_->setToolTip("What went wrong, newest last");
  pauseButton_->setToolTip("Keep this window open instead of letting it close by itself");
  moreButton_->setToolTip("Show or hide the details for a bug report: where in the program it happened");
  ignoreButton_->setToolTip("Close this window; the program carries on");
  noRedisplayCheckBox_->setToolTip("Do not bring this window up again until the program is started anew");
  disappear_->setToolTip("The window closes by itself after this time; Pause keeps it open");
  // The memo on top; below it the buttons, then the check box over the countdown.
  auto* notes = new QVBoxLayout;
  notes->setSpacing(2);
  notes->addWidget(noRedisplayCheckBox_);
  notes->addWidget(disappear_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 0, 8, 0);
  for (QPushButton* b : {pauseButton_, moreButton_, ignoreButton_}) {
    b->setMinimumWidth(88);
    row->addWidget(b);
  }
  row->addSpacing(8);
  row->addLayout(notes);
  row->addStretch(1);
  auto* userLayout = new QVBoxLayout(userExceptionPanel_);
  userLayout->setContentsMargins(0, 0, 0, 4);
  userLayout->addWidget(userMemo_);
  userLayout->addLayout(row);

  programmerExceptionPanel_ = new QWidget(this);
  programmerExceptionPanel_->setObjectName("ProgrammerExceptionPanel");
  programmerMemo_ = new QPlainTextEdit(programmerExceptionPanel_);
  programmerMemo_->setObjectName("ProgrammerMemo");
  programmerMemo_->setReadOnly(true);
  programmerMemo_->setToolTip("Each report with the routine and the place in the program, for a bug report");
  auto* programmerLayout = new QVBoxLayout(programmerExceptionPanel_);
  programmerLayout->setContentsMargins(0, 0, 0, 0);
  programmerLayout->addWidget(programmerMemo_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(userExceptionPanel_);
  layout->addWidget(programmerExceptionPanel_, 1);

  timer_ = new QTimer(this);
  timer_->setObjectName("Timer");
  timer_->setInterval(showTime_);
  connect(timer_, &QTimer::timeout, this, &ExceptionReportWindow::TimerTimer);
  connect(pauseButton_, &QPushButton::clicked, this, &ExceptionReportWindow::PauseButtonClick);
  connect(moreButton_, &QPushButton::clicked, this, &ExceptionReportWindow::MoreButtonClick);
  connect(ignoreButton_, &QPushButton::clicked, this, &ExceptionReportWindow::IgnoreButtonClick);

  // Starts without the countdown or Pause, with Ignore visible and the details hidden, at the
  // compact height of 232.
  disappear_->hide();
  pauseButton_->hide();
  programmerExceptionPanel_->hide();
  SetCompactHeight(kCompactExtra);
}

ExceptionReportWindow::~ExceptionReportWindow() {
  if (currentForm == this) currentForm = nullptr;
}

void ExceptionReportWindow::SetCompactHeight(int extra) {
  // As wide as the layout needs for its texts, at least the designed width.
  setFixedSize(std::max(kWidth, userExceptionPanel_->sizeHint().width()), kUserPanelHeight + extra);
}

void ExceptionReportWindow::SetShowTime(int milliseconds) {
  showTime_ = milliseconds;
  disappear_->setText(QString::fromStdString(DisappearText(milliseconds)));
  timer_->setInterval(milliseconds);
}

void ExceptionReportWindow::Record(const std::string& routineLine, const std::string& message,
                                   const std::string& where, const std::exception* e) {
  CutMemo(*userMemo_, kMaxReportMemoLines);
  CutMemo(*programmerMemo_, kMaxReportMemoLines);
  const std::string time = QDateTime::currentDateTime().toString("MM/dd/yyyy hh:mm:ss.zzz").toStdString();
  AppendLine(*userMemo_, time + " " + routineLine);
  if (!message.empty()) AppendLine(*userMemo_, message);
  AppendLine(*programmerMemo_, time + " " + routineLine);
  if (!(message + where).empty()) AppendLine(*programmerMemo_, message + where);
  if (e) AppendLine(*programmerMemo_, e->what());
  CaretToEnd(*userMemo_);
  CaretToEnd(*programmerMemo_);
}

void ExceptionReportWindow::Report(const std::string& routine, const std::string& message,
                                   const std::exception* e, ExceptAction action, std::uintptr_t address) {
  // The map is reloaded on every report, so a map file that is added or changed later still gets
  // used.
  if (mapFile_.empty())
    map_.SetText({});
  else
    map_.Load(mapFile_);
  const std::string routineLine = "Exception in routine " + routine;
  // With a nonzero address, where is " at " plus the hex address plus the map's name for it; with
  // address 0 it is empty.
  const std::string where =
      address != 0 ? " at " + AddressText(address) + map_.Lookup(address) : std::string();
  // Default is resolved to actionDefault (the timed display unless changed) before any test below.
  if (action == ExceptActionDefault) action = actionDefault;

  // Only the two display actions write to the memos; log-only and user-defined actions do not.
  if (action == ExceptActionShowMessageAndIgnore || action == ExceptTimedDisplayAndIgnore)
    Record(routineLine, message, where, e);

  // An override handler takes the whole report: nothing is logged or shown. It receives where
  // before message and an empty backtrace.
  if (overrideActions.count(action) && onExceptionMessage) {
    onExceptionMessage(routineLine, where, message, "", e, action);
    return;
  }
  if (onLogMessageRoutine) {
    onLogMessageRoutine(routineLine, true);
    if (!message.empty()) onLogMessageRoutine(message, true);
    if (!where.empty()) onLogMessageRoutine(where, false);
    if (e) onLogMessageRoutine(e->what(), false);
  }
  // Restarting the timer gives each new report a full display time even when the window is already
  // up. A checked box keeps the window hidden, but the timer still runs.
  if (action == ExceptTimedDisplayAndIgnore) {
    timer_->stop();
    ignoreButton_->hide();
    pauseButton_->show();
    disappear_->show();
    if (!isVisible() && !noRedisplayCheckBox_->isChecked()) show();
    timer_->start();
  } else if (action != ExceptActionLogMessageAndIgnore) {
    timer_->stop();
    pauseButton_->hide();
    disappear_->hide();
    ignoreButton_->show();
    if (!noRedisplayCheckBox_->isChecked()) {
      setWindowModality(Qt::ApplicationModal);
      show();
      // A modal display: wait here until the user dismisses the window.
      QEventLoop wait;
      connect(this, &ExceptionReportWindow::Hidden, &wait, &QEventLoop::quit);
      wait.exec();
      setWindowModality(Qt::NonModal);
    }
  }
}

void ExceptionReportWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Emitted after the base handling, so the modal wait in Report ends only once the window is
  // really hidden.
  emit Hidden();
}

void ExceptionReportWindow::PauseButtonClick() {
  ignoreButton_->show();
  timer_->stop();
  pauseButton_->hide();
  disappear_->hide();
}

void ExceptionReportWindow::MoreButtonClick() {
  // Opening or closing the details also pauses, so the window stays up while it is read.
  PauseButtonClick();
  if (moreButton_->text() == kDetailsCaption) {
    programmerExceptionPanel_->show();
    moreButton_->setText(kLessCaption);
    // 197 + 187 = 384 with the details open; closing them gives 197 + 27 = 224, not the 232 the
    // window started at.
    SetCompactHeight(kDetailsExtra);
    programmerMemo_->setFocus();
    CaretToEnd(*programmerMemo_);
  } else {
    programmerExceptionPanel_->hide();
    moreButton_->setText(kDetailsCaption);
    SetCompactHeight(kLessExtra);
  }
}

void ExceptionReportWindow::IgnoreButtonClick() {
  if (isVisible()) hide();
}

void ExceptionReportWindow::TimerTimer() {
  // The timer fires once per timed display: stopping it here keeps it from hiding a later modal
  // display.
  timer_->stop();
  pauseButton_->hide();
  disappear_->hide();
  if (isVisible()) hide();
}

void SetExceptionReportForm(ExceptionReportWindow* form) {
  currentForm = form;
}
ExceptionReportWindow* ExceptionReportForm() {
  return currentForm;
}

void ExceptionReportAt(const std::string& routine, const std::string& message, const std::exception* e,
                       ExceptAction action, std::uintptr_t address) {
  ExceptionReportWindow* form = currentForm;
  // With no window set, the report is dropped without any logging.
  if (!form) return;
  // Keeps anything thrown by the map load or the callbacks out of the caller, which is often a
  // catch block or the terminate handler.
  try {
    form->Report(routine, message, e, action, address);
  } catch (...) {
    // A report never raises.
  }
}

__attribute__((noinline)) void ExceptionReport(const std::string& routine, const std::string& message,
                                               const std::exception* e, ExceptAction action) {
  // The return address lies in ExceptionReport's caller (noinline keeps it so). It is used only
  // while an exception is being handled; otherwise it is 0 and no place is shown.
  const std::uintptr_t address =
      std::current_exception() ? reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) : 0;
  ExceptionReportAt(routine, message, e, action, address);
}
