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

enum TExceptAction {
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
using TSetExceptAction = std::set<TExceptAction>;

using TLogMessage = std::function<void(const std::string& data, bool display)>;
using TExceptionMessage =
    std::function<void(const std::string& routine, const std::string& where, const std::string& message,
                       const std::string& backtrace, const std::exception* E, TExceptAction action)>;

inline constexpr int kMaxReportMemoLines = 500;

class TExceptionReportForm : public QWidget {
  Q_OBJECT
 public:
  // programPath locates the link map (empty: none).
  explicit TExceptionReportForm(const std::string& programPath, QWidget* parent = nullptr);
  ~TExceptionReportForm() override;

  // Records and shows one report. address is the code address that reported
  // it, or 0 when none is known.
  void Report(const std::string& routine, const std::string& message, const std::exception* E,
              TExceptAction action, std::uintptr_t address);

  void SetShowTime(int milliseconds);
  int ShowTime() const { return FShowTime; }
  TExceptAction ActionDefault = ExceptTimedDisplayAndIgnore;
  TExceptionMessage OnExceptionMessage;
  TLogMessage OnLogMessageRoutine;
  TSetExceptAction OverrideActions;

  void PauseButtonClick();
  void MoreButtonClick();
  void IgnoreButtonClick();
  void TimerTimer();

  // Emitted whenever the window is hidden (ends a modal display).
 signals:
  void Hidden();

 public:
  QPlainTextEdit* UserMemo() const { return UserMemo_; }
  QPlainTextEdit* ProgrammerMemo() const { return ProgrammerMemo_; }
  QPushButton* PauseButton() const { return PauseButton_; }
  QPushButton* MoreButton() const { return MoreButton_; }
  QPushButton* IgnoreButton() const { return IgnoreButton_; }
  QCheckBox* NoRedisplayCheckBox() const { return NoRedisplayCheckBox_; }
  QLabel* Disappear() const { return disappear_; }
  QTimer* Timer() const { return Timer_; }
  QWidget* ProgrammerExceptionPanel() const { return ProgrammerExceptionPanel_; }
  // The name of address from the link map ("" without one).
  std::string lookup(std::uintptr_t address) { return FMap.lookup(address); }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Record(const std::string& routineLine, const std::string& message, const std::string& where,
              const std::exception* E);
  void SetCompactHeight(int extra);

  std::string FMapFile;
  TLinkMap FMap;
  int FShowTime = 5000;
  QWidget* UserExceptionPanel_;
  QPlainTextEdit* UserMemo_;
  QPushButton* PauseButton_;
  QPushButton* MoreButton_;
  QPushButton* IgnoreButton_;
  QCheckBox* NoRedisplayCheckBox_;
  QLabel* disappear_;
  QWidget* ProgrammerExceptionPanel_;
  QPlainTextEdit* ProgrammerMemo_;
  QTimer* Timer_;
};

// The window ExceptionReport reports to (nullptr: reports do nothing).
void SetExceptionReportForm(TExceptionReportForm* form);
TExceptionReportForm* ExceptionReportForm();

// Records and shows one report in the current exception window; never
// throws. The code address is the caller's when an exception is being handled.
void ExceptionReport(const std::string& routine, const std::string& message,
                     const std::exception* E = nullptr, TExceptAction action = ExceptActionDefault);
// The same with an explicit address (0: none).
void ExceptionReportAt(const std::string& routine, const std::string& message, const std::exception* E,
                       TExceptAction action, std::uintptr_t address);
