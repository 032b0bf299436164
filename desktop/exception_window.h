#pragma once
// The exception window and ExceptionReport: every error that escapes a user
// command or an event handler, and the errors a worker reports while it keeps
// running, are recorded here with a time stamp. The user part shows time,
// routine and message; "Details ..." opens the programmer part, which adds the
// reporting code address, named from the link map when one lies beside the
// program. By default a report is shown for 5 seconds and then hidden.
//
// The window and ExceptionReport are used on the user-interface thread only;
// workers report through the host (ReportException), which queues the report.

#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>

#include "desktop/link_map.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

enum ExceptAction {
  ExceptActionDefault,
  ExceptActionShowMessageAndIgnore,
  ExceptActionLogMessageAndIgnore,
  ExceptTimedDisplayAndIgnore,
  ExceptActionUserDefined1,
  ExceptActionUserDefined2,
  ExceptActionUserDefined3,
  ExceptActionUserDefined4,
  ExceptActionUserDefined5,
};
using SetExceptAction = std::set<ExceptAction>;

using LogMessage = std::function<void(const std::string& data, bool display)>;
using ExceptionMessage =
    std::function<void(const std::string& routine, const std::string& where, const std::string& message,
                       const std::string& backtrace, const std::exception* e, ExceptAction action)>;

inline constexpr int kMaxReportMemoLines = 500;

class ExceptionReportWindow : public QWidget {
  Q_OBJECT
 public:
  // programPath locates the link map (empty: none).
  explicit ExceptionReportWindow(const std::string& programPath, QWidget* parent = nullptr);
  ~ExceptionReportWindow() override;

  // Records and shows one report. address is the code address that reported
  // it, or 0 when none is known.
  void Report(const std::string& routine, const std::string& message, const std::exception* e,
              ExceptAction action, std::uintptr_t address);

  void SetShowTime(int milliseconds);
  int ShowTime() const { return showTime_; }
  ExceptAction actionDefault = ExceptTimedDisplayAndIgnore;
  ExceptionMessage onExceptionMessage;
  LogMessage onLogMessageRoutine;
  SetExceptAction overrideActions;

  void PauseButtonClick();
  void MoreButtonClick();
  void IgnoreButtonClick();
  void TimerTimer();

  // Emitted whenever the window is hidden (ends a modal display).
 signals:
  void Hidden();

 public:
  QPlainTextEdit* UserMemo() const { return userMemo_; }
  QPlainTextEdit* ProgrammerMemo() const { return programmerMemo_; }
  QPushButton* PauseButton() const { return pauseButton_; }
  QPushButton* MoreButton() const { return moreButton_; }
  QPushButton* IgnoreButton() const { return ignoreButton_; }
  QCheckBox* NoRedisplayCheckBox() const { return noRedisplayCheckBox_; }
  QLabel* Disappear() const { return disappear_; }
  QTimer* Timer() const { return timer_; }
  QWidget* ProgrammerExceptionPanel() const { return programmerExceptionPanel_; }
  // The name of address from the link map ("" without one).
  std::string Lookup(std::uintptr_t address) { return map_.Lookup(address); }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Record(const std::string& routineLine, const std::string& message, const std::string& where,
              const std::exception* e);
  void SetCompactHeight(int extra);

  std::string mapFile_;
  LinkMap map_;
  int showTime_ = 5000;
  QWidget* userExceptionPanel_;
  QPlainTextEdit* userMemo_;
  QPushButton* pauseButton_;
  QPushButton* moreButton_;
  QPushButton* ignoreButton_;
  QCheckBox* noRedisplayCheckBox_;
  QLabel* disappear_;
  QWidget* programmerExceptionPanel_;
  QPlainTextEdit* programmerMemo_;
  QTimer* timer_;
};

// The window ExceptionReport reports to (nullptr: reports do nothing).
void SetExceptionReportForm(ExceptionReportWindow* form);
ExceptionReportWindow* ExceptionReportForm();

// Records and shows one report in the current exception window; never
// throws. The code address is the caller's when an exception is being handled.
void ExceptionReport(const std::string& routine, const std::string& message,
                     const std::exception* e = nullptr, ExceptAction action = ExceptActionDefault);
// The same with an explicit address (0: none).
void ExceptionReportAt(const std::string& routine, const std::string& message, const std::exception* e,
                       ExceptAction action, std::uintptr_t address);
