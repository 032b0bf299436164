/*
 * Drives ProgressWindow and NoWaitWindow through their public calls and real widget clicks.
 * ProgressWindow turns a fraction into a whole percent, reaches its handler on Cancel, and opens
 * over its owner while staying on the screen. During a transfer it shows bytes, rate and time
 * left. NoWaitWindow keeps the twenty newest time-stamped messages, newest first, and shows itself
 * only when asked.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include "desktop/message_window.h"
#include "desktop/progress_window.h"

namespace {

TEST(ProgressWindow, ShowsWholePercentsAndCancelReachesItsHandler) {
  ProgressWindow progress;
  EXPECT_EQ(progress.windowTitle(), "Form1");
  EXPECT_EQ(progress.BarValue(), 50);
  // The fraction becomes a whole percent: 0.425 shows 42, 1.0 shows 100 and 0.0 shows 0.
  for (const auto& [fraction, shown] : {std::pair{0.425, 42}, {1.0, 100}, {0.0, 0}}) {
    progress.SetPercent(fraction);
    EXPECT_EQ(progress.BarValue(), shown) << fraction;
  }
  progress.SetBarValue(73);  // the queued update leaves the fraction alone
  EXPECT_EQ(progress.BarValue(), 73);
  // Percent still returns the fraction from the last SetPercent, 0.0, after SetBarValue.
  EXPECT_EQ(progress.Percent(), 0.0);

  EXPECT_FALSE(progress.CancelButton()->isEnabled()) << "no send to cancel";
  int cancels = 0;
  progress.SetOnCancel([&] { ++cancels; });
  progress.show();
  QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
  // Once a handler is set, a click on Cancel reaches it exactly once.
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(progress.isVisible()) << "the window stays up after Cancel";
}

// The owner may stand anywhere, and be taller than the screen: the progress
// window opens over it and wholly on the screen, so Cancel can be reached.
TEST(ProgressWindow, OpensCentredOverItsOwnerAndAlwaysOnTheScreen) {
  QWidget owner;
  ProgressWindow progress(&owner);
  const QRect screen = owner.screen()->availableGeometry();
  struct Case {
    const char* name;
    QRect owner;
  } cases[] = {
      {"middle", QRect(screen.left() + 100, screen.top() + 100, 947, 535)},
      {"taller than the screen", QRect(screen.left(), screen.top() + 200, 947, screen.height() + 600)},
      {"off the right edge", QRect(screen.right() - 200, screen.top() + 50, 947, 535)},
  };
  // Begin is called before each showing, so the bar starts at 0. Centring within 2 pixels is
  // checked only when the owner lies wholly on the screen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.setGeometry(c.owner);
    owner.show();
    progress.Begin();
    progress.ShowOverOwner();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    const QRect at = progress.frameGeometry();
    EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                                     << " on " << screen.width() << "x" << screen.height();
    if (screen.contains(owner.frameGeometry())) {
      EXPECT_LE((progress.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    }
    EXPECT_EQ(progress.BarValue(), 0) << "no old percentage";
    progress.Finish();
    EXPECT_FALSE(progress.isVisible());
  }
}

TEST(ProgressWindow, ShowsTheBytesTheRateAndTheTimeLeft) {
  ProgressWindow progress;
  progress.Begin();
  progress.ShowOverOwner();
  // A 20 ms pause gives the transfer an elapsed time for the rate. A quarter of 20000 bytes is
  // shown as "5,000 of 20,000 bytes".
  progress.StartTransfer(20000);
  QTest::qWait(20);
  progress.SetPercent(0.25);
  const QString text = progress.TransferLabel()->text();
  EXPECT_TRUE(text.contains("5,000 of 20,000 bytes")) << text.toStdString();
  EXPECT_TRUE(text.contains("/s")) << text.toStdString();
  EXPECT_TRUE(text.contains("left")) << text.toStdString();
  progress.Finish();
  EXPECT_FALSE(progress.Transfer());
}

TEST(MessageWindow, KeepsTheTwentyNewestMessagesNewestFirst) {
  NoWaitWindow window;
  EXPECT_EQ(window.windowTitle(), "Show Message");
  // Twenty-five messages are added without showing the window. The memo keeps twenty lines, and
  // line i holds message 25 - i after an hh:mm:ss stamp.
  for (int i = 1; i <= 25; ++i) window.Add("message " + std::to_string(i), TwsAddOnly);
  EXPECT_FALSE(window.isVisible());
  const QStringList lines = window.Memo1()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 20);
  const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d message (\\d+)$");
  for (int i = 0; i < 20; ++i) {
    const QRegularExpressionMatch m = stamped.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), 25 - i);
  }

  // TwsShowNoWait shows the window, OK hides it, and clear empties the memo.
  window.Add("shown", TwsShowNoWait);
  EXPECT_TRUE(window.isVisible());
  QTest::mouseClick(window.OkBtn(), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  window.clear();
  EXPECT_TRUE(window.Memo1()->toPlainText().isEmpty());
}

}  // namespace
