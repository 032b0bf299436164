/*
 * Tests the exception report window through one form that the fixture registers as the target of
 * ExceptionReport. Each report writes a timestamped "Exception in routine" line, plus its message
 * when there is one, to the user memo. The programmer memo gets the message together with the
 * exception's text. The form is shown unless its no-redisplay box is checked, and it hides when
 * its show time runs out unless Details paused it. Further cases cover log-only reports that reach
 * a hook, an exception thrown from a button handler, and the last-chance text for unhandled
 * exceptions.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "desktop/application.h"
#include "desktop/exception_window.h"

namespace {

class ExceptionWindow : public ::testing::Test {
 protected:
  // The constructor registers form_ as the form ExceptionReport writes to, and the destructor
  // clears it, so no report can reach a form that is already destroyed.
  ExceptionWindow() : form_("") { SetExceptionReportForm(&form_); }
  ~ExceptionWindow() override { SetExceptionReportForm(nullptr); }

  // Counts newline-separated lines, so a report with a message adds two (routine line and message)
  // and one with an empty message adds only its routine line.
  int UserLines() const { return form_.UserMemo()->toPlainText().split('\n').size(); }

  ExceptionReportWindow form_;
};

TEST_F(ExceptionWindow, ATimedReportIsRecordedShownAndHidesAfterItsTime) {
  // Taken before any report so the Details toggle can be checked against the compact size.
  const int compactHeight = form_.height();
  // A short show time lets the final check see the form hide itself well within its 3000 ms wait.
  form_.SetShowTime(200);
  EXPECT_EQ(form_.Disappear()->text(), "This form will disappear in 0 second(s)");
  const std::runtime_error error("disk full");
  // Passing the exception adds its what() text to the programmer memo only; the anchored pattern
  // below shows the user memo holds just the routine line and the message.
  ExceptionReport("TMainFrm.PrintButtonClick", "the cut failed", &error);
  EXPECT_TRUE(form_.isVisible());
  // A timed display offers Pause and keeps Ignore hidden.
  EXPECT_TRUE(form_.PauseButton()->isVisibleTo(&form_));
  EXPECT_FALSE(form_.IgnoreButton()->isVisibleTo(&form_));
  const QString user = form_.UserMemo()->toPlainText();
  EXPECT_TRUE(
      user.contains(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} Exception in "
                                       "routine TMainFrm.PrintButtonClick\nthe cut "
                                       "failed$")))
      << user.toStdString();
  const QString programmer = form_.ProgrammerMemo()->toPlainText();
  EXPECT_TRUE(programmer.endsWith("the cut failed\ndisk full")) << programmer.toStdString();

  // Details shows the programmer part and stops the countdown; twice returns.
  QTest::mouseClick(form_.MoreButton(), Qt::LeftButton);
  EXPECT_EQ(form_.MoreButton()->text(), "Less ...");
  EXPECT_GT(form_.height(), compactHeight);
  EXPECT_FALSE(form_.Timer()->isActive());
  QTest::mouseClick(form_.MoreButton(), Qt::LeftButton);
  EXPECT_EQ(form_.MoreButton()->text(), "Details ...");
  EXPECT_EQ(form_.height(), 197 + 27);
  // Opening Details stopped the countdown, so closing the details again does not bring back the
  // timed hide.
  EXPECT_TRUE(form_.isVisible()) << "paused: stays until dismissed";
  QTest::mouseClick(form_.IgnoreButton(), Qt::LeftButton);
  EXPECT_FALSE(form_.isVisible());

  // Once Ignore has dismissed the paused form, a new report shows it with its countdown running
  // again.
  ExceptionReport("Again", "");
  EXPECT_TRUE(form_.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form_.isVisible(); }, 3000)) << "the timed display hides itself";
}

TEST_F(ExceptionWindow, WithNoRedisplayCheckedReportsAreRecordedButNotShown) {
  form_.NoRedisplayCheckBox()->setChecked(true);
  ExceptionReport("A", "first");
  ExceptionReport("B", "second");
  EXPECT_FALSE(form_.isVisible());
  // Two reports with messages give 2 + 2 lines even though the form stayed hidden.
  EXPECT_EQ(UserLines(), 4);
}

TEST_F(ExceptionWindow, MemosKeepAtMostFiveHundredLinesBeforeANewReport) {
  form_.NoRedisplayCheckBox()->setChecked(true);
  for (int i = 0; i < 502; ++i) ExceptionReport("R" + std::to_string(i), "");
  // Cut to 500 before each report's line goes in: R0 has gone.
  const QStringList lines = form_.UserMemo()->toPlainText().split('\n');
  // Trace: after R499 there are 500 lines; R500 makes 501; before R501 the cut to 500 drops R0,
  // then R501 makes 501 again, with R1 first.
  EXPECT_EQ(lines.size(), 501);
  EXPECT_TRUE(lines.front().endsWith("Exception in routine R1"));
  EXPECT_TRUE(lines.back().endsWith("Exception in routine R501"));
}

TEST_F(ExceptionWindow, WhereTextNamesTheCodeAddressWhileAnExceptionIsHandled) {
  form_.NoRedisplayCheckBox()->setChecked(true);
  try {
    throw std::runtime_error("bad record");
  } catch (const std::exception& e) {
    // Reporting inside the catch block is what puts " at " and a hex address after the message in
    // the programmer memo.
    ExceptionReport("TJob.Read", e.what(), &e);
  }
  const QString programmer = form_.ProgrammerMemo()->toPlainText();
  // Without a link map: " at " and the address in hex, nothing after it.
  EXPECT_TRUE(programmer.contains(QRegularExpression("bad record at [0-9A-F]{8,16}\nbad record$")))
      << programmer.toStdString();
}

TEST_F(ExceptionWindow, LogOnlyReportsReachTheHookButNotTheMemos) {
  std::vector<std::pair<std::string, bool>> logged;
  // The hook receives each line of a log-only report with its display flag.
  form_.onLogMessageRoutine = [&](const std::string& text, bool display) {
    logged.emplace_back(text, display);
  };
  // With ExceptActionLogMessageAndIgnore the routine line and the message go to the hook as two
  // separate calls, while the memos stay empty and the form stays hidden.
  ExceptionReport("TSerial.write_comm", "Error writing to serial port", nullptr,
                  ExceptActionLogMessageAndIgnore);
  EXPECT_TRUE(form_.UserMemo()->toPlainText().isEmpty());
  EXPECT_FALSE(form_.isVisible());
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].first, "Exception in routine TSerial.write_comm");
  EXPECT_EQ(logged[1].first, "Error writing to serial port");
}

TEST_F(ExceptionWindow, AnExceptionFromAButtonHandlerIsReportedAndTheAppGoesOn) {
  QPushButton button("Throw");
  int clicks = 0;
  // The throw escapes the clicked slot; the application reports it under
  // TExceptionReporting.AppException, and the second click proves that events are still being
  // delivered.
  QObject::connect(&button, &QPushButton::clicked, [&] {
    ++clicks;
    throw std::runtime_error("handler failed");
  });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(
      form_.UserMemo()->toPlainText().contains("Exception in routine TExceptionReporting.AppException\n"
                                               "handler failed"))
      << form_.UserMemo()->toPlainText().toStdString();
  EXPECT_TRUE(form_.isVisible());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2) << "the application keeps handling events";
}

TEST(LastChanceHandler, DescribesTheExceptionAfterItsFixedText) {
  const std::string text = UnhandledExceptionText(std::make_exception_ptr(std::runtime_error("lost record")));
  EXPECT_EQ(text.rfind("Unhandled exception ", 0), 0u) << text;
  EXPECT_NE(text.find("lost record"), std::string::npos) << text;
  // An exception that is not a std::exception, here an int, gets a fixed text with no description.
  EXPECT_EQ(UnhandledExceptionText(std::make_exception_ptr(42)), "Unhandled exception of an unknown type");
}

}  // namespace
