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

class MainWindowNetwork : public MainWindowFixture {
 protected:
  // Opens the window with the simulator's address entered by hand.
  void OpenFor(const TSimProcess& sim, const std::string& vertexFile) {
    port = "lan127.0.0.1:" + std::to_string(sim.TcpPort());
    AppSettings stored(settingsFile);
    stored.load();
    stored.manualports = {port};
    ASSERT_TRUE(stored.save().IsOk());
    Open(vertexFile);
    SelectPort(port);
    ASSERT_EQ(window->port(), port);
  }

  std::string port;
};

TEST_F(MainWindowNetwork, AFailedCutKeepsTheWindowOpenAndSaysWhy) {
  TSimProcess sim({"--port", "0", "--no-udp", "--nak-block", "0", "--nak-times", "99"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  OpenFor(sim, kSample);
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  EXPECT_FALSE(window->PrintButton()->isEnabled()) << "the cut runs on a worker";
  WaitIdle(120000);
  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::Failed);
  EXPECT_TRUE(window->isVisible());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("The cut did not reach " + port + " whole: "), std::string::npos)
      << messages.back();
  EXPECT_NE(messages.back().find("block #0"), std::string::npos) << messages.back();
  EXPECT_TRUE(window->PrintButton()->isEnabled()) << "ready for another try";
}

TEST_F(MainWindowNetwork, CancelInTheProgressWindowStopsTheSendAtOnce) {
  // A long zigzag (many blocks) and a slow cutter: the send is still going
  // when Cancel comes, however fast the machine.
  TSimProcess sim({"--port", "0", "--no-udp", "--ack-delay", "250"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  TVertexJob job;
  job.MoveTo(0, 0);
  for (int i = 1; i <= 6000; ++i) job.LineTo(i * 0.5, (i % 2) * 300.0);
  const std::string file = dir.file("long.vtx");
  WriteWholeFile(file, job.Bytes());
  OpenFor(sim, file);

  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.CountLines("block") >= 2; }, 60000)) << sim.AllLines();
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress.isVisible(); }, 10000));
  ASSERT_TRUE(progress.CancelButton()->isEnabled());
  QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
  WaitIdle(30000);

  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::Canceled);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(progress.isVisible()) << "the progress window goes when the send ends";
  EXPECT_FALSE(progress.CancelButton()->isEnabled());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("canceled"), std::string::npos) << messages.back();
  EXPECT_NE(messages.back().find("; the cutter acknowledged "), std::string::npos) << messages.back();
  const int blocks = sim.CountLines("block");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(sim.CountLines("block"), blocks) << "no block after the send stopped";
  EXPECT_LT(progress.BarValue(), 100);
}

TEST_F(MainWindowNetwork, ClosingDuringASendStopsItAndThenCloses) {
  TSimProcess sim({"--port", "0", "--no-udp", "--silent"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  OpenFor(sim, kSample);
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.CountLines("unanswered") > 0; }, 30000)) << sim.AllLines();
  // No: the send goes on.
  yesNoAnswer = TMsgResult::MR_No;
  window->close();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().rfind("The cutter has received 0 of ", 0), 0u) << messages.back();
  EXPECT_NE(messages.back().find(" bytes. Stop the send and quit?"), std::string::npos) << messages.back();
  EXPECT_TRUE(window->Busy());
  // Yes: the send stops and the window closes.
  yesNoAnswer = TMsgResult::MR_Yes;
  window->close();
  EXPECT_TRUE(window->isVisible()) << "the window waits for the send to stop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::Canceled);
  AppSettings stored(settingsFile);
  stored.load();
  EXPECT_EQ(stored.PrinterName(), port) << "closing stored the selected port";
}

}  // namespace
