#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "desktop/message_window.h"
#include "desktop/progress_window.h"

namespace {

TEST(ProgressWindow, ShowsWholePercentsAndCancelReachesItsHandler) {
  TProgressFrm progress;
  EXPECT_EQ(progress.windowTitle(), "Form1");
  EXPECT_EQ(progress.BarValue(), 50);
  for (const auto& [fraction, shown] : {std::pair{0.425, 42}, {1.0, 100}, {0.0, 0}}) {
    progress.SetPercent(fraction);
    EXPECT_EQ(progress.BarValue(), shown) << fraction;
  }
  progress.SetBarValue(73);  // the queued update leaves the fraction alone
  EXPECT_EQ(progress.BarValue(), 73);
  EXPECT_EQ(progress.Percent(), 0.0);

  EXPECT_FALSE(progress.CancelButton()->isEnabled()) << "no send to cancel";
  int cancels = 0;
  progress.SetOnCancel([&] { ++cancels; });
  progress.show();
  QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(progress.isVisible()) << "the window stays up after Cancel";
}

TEST(MessageWindow, KeepsTheTwentyNewestMessagesNewestFirst) {
  TNoWaitForm window;
  EXPECT_EQ(window.windowTitle(), "Show Message");
  for (int i = 1; i <= 25; ++i) window.add("message " + std::to_string(i), TWS_AddOnly);
  EXPECT_FALSE(window.isVisible());
  const QStringList lines = window.Memo1()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 20);
  const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d message (\\d+)$");
  for (int i = 0; i < 20; ++i) {
    const QRegularExpressionMatch m = stamped.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), 25 - i);
  }

  window.add("shown", TWS_ShowNoWait);
  EXPECT_TRUE(window.isVisible());
  QTest::mouseClick(window.OkBtn(), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  window.clear();
  EXPECT_TRUE(window.Memo1()->toPlainText().isEmpty());
}

}  // namespace
