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

using TClock = std::chrono::steady_clock;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

class SerialFlow : public SerialFixture {
 protected:
  std::unique_ptr<TSerial> OpenPort(TSerialFlowControl flow, std::chrono::milliseconds stall,
                                    std::chrono::milliseconds chunkPause = 3000ms) {
    auto port = std::make_unique<TSerial>(cutter.SlavePath(), 38400, ParityNone, 8, StopBits_1, 20000,
                                          TH_Auto, true, "");
    SerialLineOptions line;
    line.flowControl = flow;
    line.chunkPause = chunkPause;
    line.stallTimeout = stall;
    port->SetLineOptions(line);
    port->restartIdleTimer();  // opens it with the line settings
    return port;
  }

  static std::string Job(std::size_t n) {
    std::string job;
    for (std::size_t i = 0; job.size() < n; ++i)
      job += "PD" + std::to_string(i % 9973) + "," + std::to_string(i) + ";";
    job.resize(n);
    return job;
  }

  static double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
  }
};

// Runs action on a thread of its own once the cutter has received n bytes.
orvex::jthread WhenReceived(TPtyCutter& cutter, std::size_t n, std::function<void()> action) {
  return orvex::jthread([&cutter, n, action = std::move(action)] {
    if (cutter.WaitForBytes(n, 20s)) action();
  });
}

TEST_F(SerialFlow, EachModeSetsItsLineSettings) {
  struct TCase {
    const char* name;
    TSerialFlowControl flow;
    bool ixon, crtscts;
  };
  const TCase cases[] = {
      {"none", TSerialFlowControl::SF_None, false, false},
      {"xonxoff", TSerialFlowControl::SF_XonXoff, true, false},
      {"rtscts", TSerialFlowControl::SF_RtsCts, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = OpenPort(c.flow, 60s);
    ASSERT_TRUE(port->OpenOk()) << port->OpenError();
    termios tio{};
    ASSERT_EQ(tcgetattr(port->Handle(), &tio), 0);
    EXPECT_EQ((tio.c_iflag & IXON) != 0, c.ixon);
    EXPECT_EQ(tio.c_iflag & (IXOFF | IXANY), 0u) << "only the cutter stops the line";
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
    if (c.ixon) {
      EXPECT_EQ(tio.c_cc[VSTOP], kXoff);
      EXPECT_EQ(tio.c_cc[VSTART], kXon);
    }
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B38400));
  }
}

TEST_F(SerialFlow, XoffStopsTheLineAndXonRestartsItWithoutFixedPauses) {
  auto port = OpenPort(TSerialFlowControl::SF_XonXoff, 10s);
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  const std::string job = Job(60000);  // fifteen chunks: 42 s with the 3 s pauses
  TClock::time_point xoffAt, xonAt;
  std::size_t atXoff = 0;
  auto cutterSide = WhenReceived(cutter, 8000, [&] {
    cutter.Send(std::string(1, kXoff));
    xoffAt = TClock::now();
    std::this_thread::sleep_for(100ms);  // what the kernel had queued arrives meanwhile
    atXoff = cutter.Received().size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(cutter.Received().size(), atXoff) << "bytes arrived while the line was stopped";
    xonAt = TClock::now();
    cutter.Send(std::string(1, kXon));
  });

  const auto start = TClock::now();
  const Result result = port->send_message(job, TransferKind::Job);
  const double seconds = SecondsSince(start);
  cutterSide.join();
  ASSERT_TRUE(result.IsOk()) << result.message;
  ASSERT_TRUE(cutter.WaitForBytes(job.size(), 5s));
  EXPECT_EQ(cutter.Received(), job);
  EXPECT_LT(atXoff, job.size());
  EXPECT_GE(std::chrono::duration<double>(xonAt - xoffAt).count(), 0.8);
  EXPECT_LT(seconds, 6.0) << "the stop of 0.8 s and none of the 3 s chunk pauses";
}

TEST_F(SerialFlow, ALineThatStaysStoppedFailsAfterTheStallTimeOutWithTheBytesTaken) {
  auto port = OpenPort(TSerialFlowControl::SF_XonXoff, 400ms);
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  // Long enough to be still going out when the XOFF comes: a pseudo-terminal
  // takes bytes as fast as they are written.
  const std::string job = Job(400000);
  auto cutterSide = WhenReceived(cutter, 8000, [&] { cutter.Send(std::string(1, kXoff)); });

  const auto start = TClock::now();
  const Result result = port->send_message(job, TransferKind::Job);
  const double seconds = SecondsSince(start);
  cutterSide.join();
  EXPECT_EQ(result.status, ResultStatus::Failed);
  // Nothing waits in a pseudo-terminal that is stopped: what went out has arrived.
  std::this_thread::sleep_for(100ms);
  const std::string taken = GroupedNumber(static_cast<std::int64_t>(cutter.Received().size()));
  EXPECT_NE(result.message.find("the cutter on " + cutter.SlavePath() + " took no data for 400 ms; it took " +
                                taken + " of 400,000 bytes"),
            std::string::npos)
      << result.message;
  EXPECT_NE(result.message.find(" of 400,000 bytes"), std::string::npos) << result.message;
  EXPECT_GE(seconds, 0.4);
  EXPECT_LT(seconds, 5.0);
  EXPECT_FALSE(port->OpenOk()) << "the port is closed after the failure";
}

TEST_F(SerialFlow, CancelWhileTheLineIsStoppedEndsTheSendAtOnce) {
  auto port = OpenPort(TSerialFlowControl::SF_XonXoff, 60s);
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  orvex::stop_source stop;
  TClock::time_point canceledAt;
  auto cutterSide = WhenReceived(cutter, 8000, [&] {
    cutter.Send(std::string(1, kXoff));
    std::this_thread::sleep_for(300ms);
    canceledAt = TClock::now();
    stop.request_stop();
  });
  const Result result = port->send_message(Job(40000), TransferKind::Job, stop.get_token());
  const auto endedAt = TClock::now();
  cutterSide.join();
  EXPECT_EQ(result.status, ResultStatus::Canceled) << result.message;
  EXPECT_LT(std::chrono::duration<double>(endedAt - canceledAt).count(), 0.5);
  EXPECT_FALSE(port->OpenOk());
}

TEST_F(SerialFlow, ACutterThatStopsReadingFailsTheSendInEveryMode) {
  struct TCase {
    const char* name;
    TSerialFlowControl flow;
  };
  const TCase cases[] = {
      {"none", TSerialFlowControl::SF_None},
      {"xonxoff", TSerialFlowControl::SF_XonXoff},
      {"rtscts", TSerialFlowControl::SF_RtsCts},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPtyCutter frozen;
    frozen.StopReading();
    auto port = std::make_unique<TSerial>(frozen.SlavePath(), 38400, ParityNone, 8, StopBits_1, 20000,
                                          TH_Auto, true, "");
    port->SetLineOptions({c.flow, 10ms, 400ms});
    const auto start = TClock::now();
    const Result result = port->send_message(Job(200000), TransferKind::Job);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(result.status, ResultStatus::Failed);
    EXPECT_NE(result.message.find("took no data for 400 ms; it took "), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(" of 200,000 bytes"), std::string::npos) << result.message;
    EXPECT_LT(seconds, 10.0);
    frozen.ResumeReading();
  }
}

TEST(SerialFlowSimulator, TheSlowCutterLosesNothingWithXonXoffAndCountsWhatIsLostWithout) {
  // The line carries 40,000 bytes/s, the simulator takes 20,000 bytes/s
  // into a 4 KB buffer: without flow control the job arrives far faster.
  struct TCase {
    const char* name;
    TSerialFlowControl flow;
    bool loses;
  };
  const TCase cases[] = {
      {"xonxoff", TSerialFlowControl::SF_XonXoff, false},
      {"none with short pauses", TSerialFlowControl::SF_None, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    TLogOutput log(dir.path().string(), "sim");
    TLogScope logScope(log);
    TSimProcess sim({"--serial", "--line-rate", "40000", "--consume-rate", "20000", "--buffer", "4096",
                     "--xonxoff", "3072,1024", "--exit-after-job", "--job-gap", "500"});
    ASSERT_TRUE(sim.WaitListening());
    TSerial port(sim.SerialPath(), 38400, ParityNone, 8, StopBits_1, 20000, TH_Auto, true, "");
    port.SetLineOptions({c.flow, 10ms, 5s});
    const Result result = port.send_message(std::string(40000, 'x'), TransferKind::Job);
    ASSERT_TRUE(result.IsOk()) << result.message;
    const auto summary = sim.WaitForLine("serial summary", 20000ms);
    ASSERT_TRUE(summary) << sim.AllLines();
    EXPECT_NE(summary->find("received 40000 bytes"), std::string::npos) << *summary;
    const bool lost = summary->find(", after XOFF 0, overflow 0,") == std::string::npos;
    EXPECT_EQ(lost, c.loses) << *summary;
  }
}

}  // namespace
