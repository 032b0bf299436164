// Cuts from the main window to the project's cutter simulator on loopback.
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "comm/sim_process.h"
#include "main_window_fixture.h"
#include "support/vertex_job.h"

namespace {

const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";

// Each test starts a simulator on loopback first and then calls OpenFor, because OpenFor reads the
// simulator's TcpPort() to build the address the window will use.
class MainWindowNetwork : public MainWindowFixture {
 protected:
  // Opens the window with the simulator's address entered by hand.
  void OpenFor(const SimProcess& sim, const std::string& vertexFile) {
    port_ = "lan127.0.0.1:" + std::to_string(sim.TcpPort());
    // The address goes into the stored settings before Open, so the window starts with it among
    // the manual ports. A failed Save stops the test here.
    AppSettings stored(settingsFile_);
    stored.Load();
    stored.manualports = {port_};
    ASSERT_TRUE(stored.Save().IsOk());
    Open(vertexFile);
    SelectPort(port_);
    ASSERT_EQ(window_->Port(), port_);
  }

  std::string port_;
};

TEST_F(MainWindowNetwork, AFailedCutKeepsTheWindowOpenAndSaysWhy) {
  // Port 0 lets the system pick a free TCP port. The NAK options make the simulator refuse the
  // data, and the message below is expected to name block #0.
  SimProcess sim({"--port", "0", "--no-udp", "--nak-block", "0", "--nak-times", "99"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  OpenFor(sim, kSample);
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  // This is checked right after the click: a disabled button shows that the click returned while
  // the send still runs.
  EXPECT_FALSE(window_->PrintButton()->isEnabled()) << "the cut runs on a worker";
  WaitIdle(120000);
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Failed);
  EXPECT_TRUE(window_->isVisible());
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.back().find("The cut did not reach " + port_ + " whole: "), std::string::npos)
      << messages_.back();
  EXPECT_NE(messages_.back().find("block #0"), std::string::npos) << messages_.back();
  EXPECT_TRUE(window_->PrintButton()->isEnabled()) << "ready for another try";
}

TEST_F(MainWindowNetwork, CancelInTheProgressWindowStopsTheSendAtOnce) {
  // A long zigzag (many blocks) and a slow cutter: the send is still going
  // when Cancel comes, however fast the machine.
  SimProcess sim({"--port", "0", "--no-udp", "--ack-delay", "250"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  VertexJob job;
  job.MoveTo(0, 0);
  // Each step moves 0.5 across and flips between 0 and 300 up, so i = 1 gives (0.5, 300) and i = 2
  // gives (1, 0). That makes 6000 short strokes and many blocks.
  for (int i = 1; i <= 6000; ++i) job.LineTo(i * 0.5, (i % 2) * 300.0);
  const std::string file = dir_.File("long.vtx");
  WriteWholeFile(file, job.Bytes());
  OpenFor(sim, file);

  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  // Two logged blocks show the send is under way before Cancel is pressed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.CountLines("block") >= 2; }, 60000)) << sim.AllLines();
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress_.isVisible(); }, 10000));
  ASSERT_TRUE(progress_.CancelButton()->isEnabled());
  QTest::mouseClick(progress_.CancelButton(), Qt::LeftButton);
  WaitIdle(30000);

  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Canceled);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(progress_.isVisible()) << "the progress window goes when the send ends";
  EXPECT_FALSE(progress_.CancelButton()->isEnabled());
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.back().find("canceled"), std::string::npos) << messages_.back();
  EXPECT_NE(messages_.back().find("; the cutter acknowledged "), std::string::npos) << messages_.back();
  // The count is taken, then read again after 500 ms. An unchanged count shows no block went out
  // after the cancel.
  const int blocks = sim.CountLines("block");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(sim.CountLines("block"), blocks) << "no block after the send stopped";
  EXPECT_LT(progress_.BarValue(), 100);
}

TEST_F(MainWindowNetwork, ClosingDuringASendStopsItAndThenCloses) {
  // With --silent the simulator answers nothing, so the cutter stays at 0 bytes received and the
  // send waits on unanswered blocks.
  SimProcess sim({"--port", "0", "--no-udp", "--silent"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  OpenFor(sim, kSample);
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.CountLines("unanswered") > 0; }, 30000)) << sim.AllLines();
  // No: the send goes on.
  yesNoAnswer_ = MsgResult::MrNo;
  // Closing while busy asks first. With No, the window stays and the send goes on.
  window_->close();
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().rfind("The cutter has received 0 of ", 0), 0u) << messages_.back();
  EXPECT_NE(messages_.back().find(" bytes. Stop the send and quit?"), std::string::npos) << messages_.back();
  EXPECT_TRUE(window_->Busy());
  // Yes: the send stops and the window closes.
  yesNoAnswer_ = MsgResult::MrYes;
  window_->close();
  // Yes does not hide the window at once. It hides only after the send stops, within the 10 s
  // allowed below.
  EXPECT_TRUE(window_->isVisible()) << "the window waits for the send to stop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, 10000));
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Canceled);
  // A fresh load of the settings file shows that closing saved the selected port.
  AppSettings stored(settingsFile_);
  stored.Load();
  EXPECT_EQ(stored.PrinterName(), port_) << "closing stored the selected port";
}

}  // namespace
