// Serial flow control against a pseudo-terminal cutter: the line settings of
// each mode, a cutter that stops the line with XOFF and restarts it with XON,
// one that never restarts it or stops reading, and Cancel while it is stopped.

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/serial/serial.h"
#include "comm/transfer_meter.h"
#include "settings/stop_token.h"
#include "tests/comm/serial_fixture.h"
#include "tests/comm/sim_process.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
// The ASCII XON and XOFF characters, with which the cutter restarts and stops the line.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

class SerialFlow : public SerialFixture {
 protected:
  // Builds a Serial on the pseudo-terminal's slave side at 38400 baud with 8 data bits. The line
  // options must be set before RestartIdleTimer, because that call opens the port with them.
  std::unique_ptr<Serial> OpenPort(SerialFlowControl flow, std::chrono::milliseconds stall,
                                   std::chrono::milliseconds chunkPause = 3000ms) {
    auto port = std::make_unique<Serial>(cutter_.SlavePath(), 38400, ParityNone, 8, StopBits1, 20000, ThAuto,
                                         true, "");
    SerialLineOptions line;
    line.flowControl = flow;
    line.chunkPause = chunkPause;
    line.stallTimeout = stall;
    port->SetLineOptions(line);
    port->RestartIdleTimer();  // opens it with the line settings
    return port;
  }

  // Cuts the job to exactly n bytes; unlike the router tests, it has no newlines.
  static std::string Job(std::size_t n) {
    std::string job;
    for (std::size_t i = 0; job.size() < n; ++i)
      job += "PD" + std::to_string(i % 9973) + "," + std::to_string(i) + ";";
    job.resize(n);
    return job;
  }

  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

// Runs action on a thread of its own once the cutter has received n bytes.
orvex::jthread WhenReceived(PtyCutter& cutter, std::size_t n, std::function<void()> action) {
  // Captures the cutter by reference, so the cutter must outlive the thread. If n bytes do not
  // arrive within 20 s, the action is skipped and the test's own checks fail instead.
  return orvex::jthread([&cutter, n, action = std::move(action)] {
    if (cutter.WaitForBytes(n, 20s)) action();
  });
}

TEST_F(SerialFlow, EachModeSetsItsLineSettings) {
  struct Case {
    const char* name;
    SerialFlowControl flow;
    bool ixon, crtscts;
  };
  const Case cases[] = {
      {"none", SerialFlowControl::SfNone, false, false},
      {"xonxoff", SerialFlowControl::SfXonXoff, true, false},
      {"rtscts", SerialFlowControl::SfRtsCts, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = OpenPort(c.flow, 60s);
    ASSERT_TRUE(port->OpenOk()) << port->OpenError();
    termios tio{};
    ASSERT_EQ(tcgetattr(port->Handle(), &tio), 0);
    EXPECT_EQ((tio.c_iflag & IXON) != 0, c.ixon);
    // In every mode, neither IXOFF, which would let this side send XOFF, nor IXANY, which would
    // let any byte restart output, may be set.
    EXPECT_EQ(tio.c_iflag & (IXOFF | IXANY), 0u) << "only the cutter stops the line";
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
    if (c.ixon) {
      // The stop and start characters must be exactly the ones the cutter sends.
      EXPECT_EQ(tio.c_cc[VSTOP], kXoff);
      EXPECT_EQ(tio.c_cc[VSTART], kXon);
    }
    // CS8 and B38400 follow from the 8 and 38400 given to the constructor.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B38400));
  }
}

TEST_F(SerialFlow, XoffStopsTheLineAndXonRestartsItWithoutFixedPauses) {
  auto port = OpenPort(SerialFlowControl::SfXonXoff, 10s);
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  const std::string job = Job(60000);  // fifteen chunks: 42 s with the 3 s pauses
  Clock::time_point xoffAt, xonAt;
  std::size_t atXoff = 0;
  // Once 8000 bytes are in, the cutter stops the line. After 100 ms it notes how much it has,
  // checks that nothing more arrives in the next 700 ms, and then sends XON.
  auto cutterSide = WhenReceived(cutter_, 8000, [&] {
    cutter_.Send(std::string(1, kXoff));
    xoffAt = Clock::now();
    std::this_thread::sleep_for(100ms);  // what the kernel had queued arrives meanwhile
    atXoff = cutter_.Received().size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(cutter_.Received().size(), atXoff) << "bytes arrived while the line was stopped";
    xonAt = Clock::now();
    cutter_.Send(std::string(1, kXon));
  });

  const auto start = Clock::now();
  const Result result = port->SendMessage(job, TransferKind::Job);
  const double seconds = SecondsSince(start);
  cutterSide.join();
  ASSERT_TRUE(result.IsOk()) << result.message;
  // SendMessage may return while the last bytes are still on their way, so the test waits for
  // them.
  ASSERT_TRUE(cutter_.WaitForBytes(job.size(), 5s));
  EXPECT_EQ(cutter_.Received(), job);
  // The stop came before the whole job was in.
  EXPECT_LT(atXoff, job.size());
  EXPECT_GE(std::chrono::duration<double>(xonAt - xoffAt).count(), 0.8);
  EXPECT_LT(seconds, 6.0) << "the stop of 0.8 s and none of the 3 s chunk pauses";
}

TEST_F(SerialFlow, ALineThatStaysStoppedFailsAfterTheStallTimeOutWithTheBytesTaken) {
  // A 400 ms stall time-out, with the default 3 s chunk pause.
  auto port = OpenPort(SerialFlowControl::SfXonXoff, 400ms);
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  // Long enough to be still going out when the XOFF comes: a pseudo-terminal
  // takes bytes as fast as they are written.
  const std::string job = Job(400000);
  // The cutter sends XOFF and never XON.
  auto cutterSide = WhenReceived(cutter_, 8000, [&] { cutter_.Send(std::string(1, kXoff)); });

  const auto start = Clock::now();
  const Result result = port->SendMessage(job, TransferKind::Job);
  const double seconds = SecondsSince(start);
  cutterSide.join();
  EXPECT_EQ(result.status, ResultStatus::Failed);
  // Nothing waits in a pseudo-terminal that is stopped: what went out has arrived.
  std::this_thread::sleep_for(100ms);
  // GroupedNumber adds thousands separators, as in "400,000", to match the count the message
  // gives.
  const std::string taken = GroupedNumber(static_cast<std::int64_t>(cutter_.Received().size()));
  EXPECT_NE(result.message.find("the cutter on " + cutter_.SlavePath() +
                                " took no data for 400 ms; it took " + taken + " of 400,000 bytes"),
            std::string::npos)
      << result.message;
  EXPECT_NE(result.message.find(" of 400,000 bytes"), std::string::npos) << result.message;
  EXPECT_GE(seconds, 0.4);
  EXPECT_LT(seconds, 5.0);
  // A stalled send leaves the port closed.
  EXPECT_FALSE(port->OpenOk()) << "the port is closed after the failure";
}

TEST_F(SerialFlow, CancelWhileTheLineIsStoppedEndsTheSendAtOnce) {
  auto port = OpenPort(SerialFlowControl::SfXonXoff, 60s);
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  orvex::stop_source stop;
  Clock::time_point canceledAt;
  // The stop is requested 300 ms after XOFF, and its time is kept for the check below.
  auto cutterSide = WhenReceived(cutter_, 8000, [&] {
    cutter_.Send(std::string(1, kXoff));
    std::this_thread::sleep_for(300ms);
    canceledAt = Clock::now();
    stop.request_stop();
  });
  const Result result = port->SendMessage(Job(40000), TransferKind::Job, stop.get_token());
  const auto endedAt = Clock::now();
  cutterSide.join();
  EXPECT_EQ(result.status, ResultStatus::Canceled) << result.message;
  // The send must end within 0.5 s of the stop, long before the 60 s stall time-out.
  EXPECT_LT(std::chrono::duration<double>(endedAt - canceledAt).count(), 0.5);
  EXPECT_FALSE(port->OpenOk());
}

TEST_F(SerialFlow, ACutterThatStopsReadingFailsTheSendInEveryMode) {
  struct Case {
    const char* name;
    SerialFlowControl flow;
  };
  const Case cases[] = {
      {"none", SerialFlowControl::SfNone},
      {"xonxoff", SerialFlowControl::SfXonXoff},
      {"rtscts", SerialFlowControl::SfRtsCts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each mode gets a fresh cutter whose reading is stopped before any byte is sent, so the
    // failure cannot come from XOFF.
    PtyCutter frozen;
    frozen.StopReading();
    auto port = std::make_unique<Serial>(frozen.SlavePath(), 38400, ParityNone, 8, StopBits1, 20000, ThAuto,
                                         true, "");
    // 10 ms chunk pause; the 400 ms is the stall time-out that the message reports. Nothing opens
    // the port first, so SendMessage must open it itself.
    port->SetLineOptions({c.flow, 10ms, 400ms});
    const auto start = Clock::now();
    const Result result = port->SendMessage(Job(200000), TransferKind::Job);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(result.status, ResultStatus::Failed);
    EXPECT_NE(result.message.find("took no data for 400 ms; it took "), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(" of 200,000 bytes"), std::string::npos) << result.message;
    EXPECT_LT(seconds, 10.0);
    // Reading resumes before the cutter goes out of scope at the end of the loop body.
    frozen.ResumeReading();
  }
}

TEST(SerialFlowSimulator, TheSlowCutterLosesNothingWithXonXoffAndCountsWhatIsLostWithout) {
  // The line carries 40,000 bytes/s, the simulator takes 20,000 bytes/s
  // into a 4 KB buffer: without flow control the job arrives far faster.
  struct Case {
    const char* name;
    SerialFlowControl flow;
    bool loses;
  };
  const Case cases[] = {
      {"xonxoff", SerialFlowControl::SfXonXoff, false},
      {"none with short pauses", SerialFlowControl::SfNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogOutput log(dir.Path().string(), "sim");
    LogScope logScope(log);
    // Both cases run the same simulator settings; only the flow control of the port differs.
    SimProcess sim({"--serial", "--line-rate", "40000", "--consume-rate", "20000", "--buffer", "4096",
                    "--xonxoff", "3072,1024", "--exit-after-job", "--job-gap", "500"});
    ASSERT_TRUE(sim.WaitListening());
    Serial port(sim.SerialPath(), 38400, ParityNone, 8, StopBits1, 20000, ThAuto, true, "");
    // A 10 ms chunk pause and a 5 s stall time-out.
    port.SetLineOptions({c.flow, 10ms, 5s});
    const Result result = port.SendMessage(std::string(40000, 'x'), TransferKind::Job);
    ASSERT_TRUE(result.IsOk()) << result.message;
    // The simulator ends after the job ("--exit-after-job") and writes a summary line, which is
    // waited for up to 20 s.
    const auto summary = sim.WaitForLine("serial summary", 20000ms);
    ASSERT_TRUE(summary) << sim.AllLines();
    // In both modes all 40000 bytes reach the simulator; what differs is how many it loses.
    EXPECT_NE(summary->find("received 40000 bytes"), std::string::npos) << *summary;
    // The job counts as lost unless the summary reports zero both after XOFF and for overflow.
    const bool lost = summary->find(", after XOFF 0, overflow 0,") == std::string::npos;
    EXPECT_EQ(lost, c.loses) << *summary;
  }
}

}  // namespace
