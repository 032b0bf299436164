// The output ports: what each port name makes, file ports on real files,
// network ports against the cutter simulator on loopback, and a serial device
// through the simulator's pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "comm/ports/file_port.h"
#include "comm/ports/network_port.h"
#include "comm/ports/port_factory.h"
#include "lan_test_timing.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "sim_process.h"
#include "support/eventually.h"
#include "support/small_filesystem.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Opens name as a cut does, giving up quickly on a port that does not open.
PortOpenResult Open(const std::string& name, const LanTimings& timings = {},
                    std::chrono::milliseconds readTimeout = std::chrono::milliseconds(3000)) {
  // Uses a 1 ms open time-out, so a port that cannot open fails at once instead of waiting. The
  // read time-out defaults to 3000 ms; only the serial test below shortens it.
  PortOptions options;
  options.openTimeout = std::chrono::milliseconds(1);
  options.lanTimings = timings;
  options.readTimeout = readTimeout;
  return OpenOutputPort(name, options);
}

// A job of n bytes: printable text in lines, as the cutter gets it.
std::string Job(std::size_t n) {
  // Appends numbered plot lines until there are at least n bytes, then cuts to exactly n, so the
  // last line may be split. The first line is "PD0,0;\n", 7 bytes, and n of 0 gives an empty job.
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i)
    s += "PD" + std::to_string(i) + "," + std::to_string(i * 3) + ";\n";
  s.resize(n);
  return s;
}

// Runs the test in a folder of its own: file port names are relative paths
// beginning with "lpt".
class WorkingFolder {
 public:
  // Changes the working folder of the whole process, so relative port names resolve inside folder.
  // The previous folder is saved first, and the destructor puts it back.
  explicit WorkingFolder(const std::filesystem::path& folder) : back_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(back_); }
  // Copying is deleted so that only one object restores the saved folder.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path back_;
};

// Each test gets one folder for the log and a separate one for port files, so files the ports
// write never mix with the log.
class Router : public ::testing::Test {
 protected:
  std::string LogText() {
    // Returns an empty string while nothing has been logged yet, so searches on it simply find
    // nothing.
    return std::filesystem::exists(log_.Current()) ? ReadWholeFile(log_.Current()) : "";
  }

  // dir_ must stay declared before log_: members are built in declaration order, and log_ is built
  // from dir_'s path.
  TempDir dir_;
  TempDir work_;
  LogOutput log_{dir_.Path().string(), "router"};
  LogScope logScope_{log_};
};

}  // namespace

// The table shows two different rules. "lpt" and "lan" match on the first three characters in any
// case. The null names match only in exact lowercase, so "None" and "KEINER" fall through to
// serial, like any unmatched name, "la" and the empty string included.
TEST(RouterNames, TheFirstThreeCharactersChooseTheKindIgnoringCase) {
  struct Case {
    const char* name;
    PortKind kind;
  };
  const Case cases[] = {
      {"LPT1", PkFile},       {"lpt1", PkFile},       {"lPt_out.txt", PkFile},
      {"lan10.0.0.5", PkLan}, {"LAN10.0.0.5", PkLan}, {"Lan10.0.0.5", PkLan},
      {"lan", PkLan},         {"none", PkNull},       {"keiner", PkNull},
      {"None", PkSerial},     {"KEINER", PkSerial},   {"/dev/cu.usbmodem1411", PkSerial},
      {"la", PkSerial},       {"", PkSerial},         {"File Output", PkSerial},
  };
  for (const Case& c : cases) EXPECT_EQ(PortKindOf(c.name), c.kind) << '"' << c.name << '"';
}

TEST_F(Router, ANullPortIsOpenAndDropsEverything) {
  // "none" needs no device, so it must open even with the 1 ms time-out.
  PortOpenResult opened = Open("none");
  ASSERT_TRUE(opened.IsOk());
  EXPECT_EQ((*opened.value)->Kind(), PkNull);
  EXPECT_TRUE((*opened.value)->Send(Job(6000), TransferKind::Job).IsOk());
  // Nothing reaches a device, but the log still records the send with its byte count, here 6000.
  EXPECT_NE(LogText().find("(6000)>"), std::string::npos);
}

TEST_F(Router, AnEmptyNameFailsAtOnce) {
  // An empty name is routed to serial, as the table above shows, and fails with the not-found
  // message instead of waiting.
  const PortOpenResult opened = Open("");
  EXPECT_FALSE(opened.IsOk());
  EXPECT_EQ(opened.result.message, kCantFindPortMessage);
}

// --- file ports ---------------------------------------------------------------------

TEST_F(Router, AFilePortWritesExactlyTheMessageAndNoLogLine) {
  // Declared first, so it is destroyed last, after the port has been closed.
  WorkingFolder inFolder(work_.Path());
  WriteWholeFile(work_.File("lpt1"), std::string(100, 'x'));  // an older, longer job
  PortOpenResult opened = Open("lpt1");
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  OutputPort& port = **opened.value;
  ASSERT_EQ(port.Kind(), PkFile);
  // On a file port neither the job nor the command gets a CR, unlike on a network port.
  EXPECT_TRUE(port.Send("PU0,0;PD1;", TransferKind::Job).IsOk());
  EXPECT_TRUE(port.Send("PG;", TransferKind::Command).IsOk());
  // Only these 13 bytes remain: none of the 100 x's survive, and the two sends follow each other
  // in order.
  EXPECT_EQ(ReadWholeFile(work_.File("lpt1")), "PU0,0;PD1;PG;");
  // File ports write nothing of the form "(n)>" to the log, unlike the null port above.
  EXPECT_EQ(LogText().find(")>"), std::string::npos);
}

TEST_F(Router, AFilePortOnAFullDiskKeepsTheOldFileWhole) {
  // A 64 KiB file system. Where it cannot be mounted, the test is skipped instead of failed.
  SmallFilesystem disk(64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  WorkingFolder inFolder(disk.File(""));
  // The 11737-byte old job fits on the empty disk; the 60000-byte job sent after FillUp cannot.
  const std::string old = Job(11737);
  WriteWholeFile(disk.File("lpt_job"), old);
  PortOpenResult opened = Open("lpt_job");
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  // Filling the disk after opening lets the open succeed, so only the write meets the full disk.
  disk.FillUp();
  const Result result = (*opened.value)->Send(Job(60000), TransferKind::Job);
  EXPECT_EQ(result.status, ResultStatus::Failed);
  EXPECT_NE(result.message.find("Error writing to file port lpt_job"), std::string::npos) << result.message;
  // The failed write must leave the old file byte for byte as it was, neither cut short nor partly
  // overwritten.
  EXPECT_EQ(ReadWholeFile(disk.File("lpt_job")), old) << "the old file, never part of the new job";
}

TEST_F(Router, AFilePortThatDoesNotExistIsNotCreatedUntilItAppears) {
  WorkingFolder inFolder(work_.Path());
  // Built directly, so its Open can be called again later the way a waiting opener would.
  FilePort port("LPT2");
  EXPECT_EQ(port.Open().message, "Unable to open port LPT2 : No such file or directory");
  // A failed Open must not create the file it could not find.
  EXPECT_FALSE(std::filesystem::exists(work_.File("LPT2")));
  // A port that never opened fails its Send and still creates nothing.
  EXPECT_EQ(port.Send("PU;", TransferKind::Job).status, ResultStatus::Failed);
  EXPECT_FALSE(Open("LPT2").IsOk());

  // An empty file is enough for the next Open to succeed.
  WriteWholeFile(work_.File("LPT2"), "");
  EXPECT_TRUE(port.Open().IsOk());  // what the opening wait does
  EXPECT_TRUE(port.Send("PU;", TransferKind::Job).IsOk());
  EXPECT_EQ(ReadWholeFile(work_.File("LPT2")), "PU;");
}

TEST_F(Router, AFilePortOnAPipeNeitherHangsWithoutAReaderNorDiesWhenTheReaderLeaves) {
  WorkingFolder inFolder(work_.Path());
  // A named pipe that has no reader yet.
  ASSERT_EQ(::mkfifo("lptpipe", 0600), 0);
  // With no reader, Open must report failure instead of blocking until one comes.
  EXPECT_FALSE(Open("lptpipe").IsOk());

  // O_NONBLOCK lets the test open the read end without waiting for a writer; POSIX would otherwise
  // block this open.
  const int reader = ::open("lptpipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PortOpenResult opened = Open("lptpipe");
  ASSERT_TRUE(opened.IsOk());
  ::close(reader);
  // The reader has gone, so nobody takes the write. The send must return Failed, and the test
  // process must keep running.
  const Result result = (*opened.value)->Send(Job(100), TransferKind::Job);
  EXPECT_EQ(result.status, ResultStatus::Failed);
  EXPECT_NE(result.message.find("Error writing to file port lptpipe"), std::string::npos) << result.message;
}

// --- network ports ------------------------------------------------------------------

TEST_F(Router, ALanPortWithoutAHostOrWithNobodyListeningDoesNotOpen) {
  // One clock covers both cases, so together they must finish within 5 s.
  const auto start = Clock::now();
  // "lan" alone names no host.
  NetworkCutterPort empty("lan");
  const Result failed = empty.Open();
  EXPECT_TRUE(failed.IsFailed());
  EXPECT_NE(failed.message.find("Unable to open port lan"), std::string::npos) << failed.message;

  // Nothing listens on port 1 of loopback, so the connection is refused. The message must name the
  // host.
  const PortOpenResult refused = Open("lan127.0.0.1:1");
  EXPECT_FALSE(refused.IsOk());
  EXPECT_NE(refused.result.message.find("127.0.0.1"), std::string::npos) << refused.result.message;
  NetworkCutterPort again("lan127.0.0.1:1");
  // A port that was never opened fails its Send.
  EXPECT_EQ(again.Send(Job(6000), TransferKind::Job).status, ResultStatus::Failed);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(Router, ARefusedConnectionOrAnImpossibleAddressFailsWithoutWaitingOutTheOpenTimeout) {
  // Port 1 is refused. 99999 is above 65535, the highest TCP port, so it can never connect.
  for (const char* name : {"lan127.0.0.1:1", "lan127.0.0.1:99999"}) {
    SCOPED_TRACE(name);
    PortOptions options;
    // The 30 s time-out is far longer than the 3 s allowed below. Passing therefore shows that
    // these failures end the open at once and are not retried until the time-out.
    options.openTimeout = 30s;
    const auto start = Clock::now();
    const PortOpenResult opened = OpenOutputPort(name, options);
    EXPECT_FALSE(opened.IsOk());
    EXPECT_EQ(opened.result.status, ResultStatus::Failed);
    EXPECT_LT(Clock::now() - start, 3s) << opened.result.message;
  }
}

#ifdef ORVEX_SIM_PATH

namespace {

class RouterToSimulator : public Router {
 protected:
  // Adds fixed switches to the caller's. Port 0 lets the simulator choose a free TCP port, which
  // TcpPort reads back, and everything it receives goes to received_. The name starts with "Lan"
  // in mixed case, which the router accepts.
  void Start(std::vector<std::string> switches) {
    switches.insert(switches.end(), {"--port", "0", "--no-udp", "--output", received_});
    sim_ = std::make_unique<SimProcess>(switches);
    ASSERT_TRUE(sim_->WaitListening()) << sim_->AllLines();
    name_ = "Lan127.0.0.1:" + std::to_string(sim_->TcpPort());
  }
  // Counts the simulator lines that begin with "connect ", taking each as one connection; rfind at
  // position 0 is a starts-with test.
  int Connections() const {
    int n = 0;
    for (const std::string& line : sim_->Lines()) n += line.rfind("connect ", 0) == 0 ? 1 : 0;
    return n;
  }

  // dir_ belongs to the base class, so it already exists when this initializer runs.
  std::string received_ = dir_.File("received.txt");
  std::unique_ptr<SimProcess> sim_;
  std::string name_;
};

}  // namespace

TEST_F(RouterToSimulator, ALongJobArrivesWholeAndCommandsAndShortJobsGetTheirCR) {
  Start({});
  PortOpenResult opened = Open(name_);
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  OutputPort& port = **opened.value;
  // Open alone makes the connection, before anything is sent.
  EXPECT_TRUE(Eventually([&] { return Connections() == 1; }));  // connected while being opened

  const std::string job = Job(10001);  // 4000 + 4000 + 2001 bytes
  const Result sent = port.Send(job, TransferKind::Job);
  ASSERT_TRUE(sent.IsOk()) << sent.message << "\n" << sim_->AllLines();
  EXPECT_EQ(ReadWholeFile(received_), job);
  // On the network port a command gets a CR appended.
  EXPECT_TRUE(port.Send("PG;", TransferKind::Command).IsOk());
  EXPECT_EQ(ReadWholeFile(received_), job + "PG;\r");
  EXPECT_TRUE(port.Send("PU;", TransferKind::Job).IsOk());
  EXPECT_EQ(ReadWholeFile(received_), job + "PG;\rPU;\r") << "a job under 5000 bytes ends with CR as before";
  // The simulator logs a block after answering it, so its last lines may still be on the way.
  EXPECT_TRUE(Eventually([&] { return sim_->CountLines(" ack") >= 5; })) << sim_->AllLines();
  // The third block, numbered 2, carries the last 2001 bytes of the job.
  EXPECT_TRUE(Eventually([&] { return sim_->CountLines("block 2 size 4012 len 2001") == 1; }))
      << sim_->AllLines();
}

TEST_F(RouterToSimulator, ProgressReachesTheWholeOnlyWithTheLastAcknowledgement) {
  // Each acknowledgement comes 300 ms after its block: 3 blocks take 0.9 s.
  constexpr auto kAckDelay = 300ms;
  // The 300 given here is the per-block delay that kAckDelay mirrors in the checks.
  Start({"--ack-delay", "300"});
  PortOpenResult opened = Open(name_);
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  std::vector<std::pair<double, Clock::duration>> reports;
  const auto start = Clock::now();
  // Keeps only the "send" stage reports, each paired with the time since start.
  const ProgressCallback progress = [&](std::string_view stage, double fraction) {
    if (stage == "send") reports.emplace_back(fraction, Clock::now() - start);
  };
  const std::string job = Job(10001);  // 4000 + 4000 + 2001 bytes
  ASSERT_TRUE((*opened.value)->Send(job, TransferKind::Job, {}, progress).IsOk()) << sim_->AllLines();
  ASSERT_FALSE(reports.empty());
  // The last report must be exactly 1.0, not merely close to it.
  EXPECT_EQ(reports.back().first, 1.0);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(reports[i].first, reports[i - 1].first) << i;
    }
    if (reports[i].first >= 1.0) {
      EXPECT_EQ(i, reports.size() - 1) << "the whole is reported once, at the end";
      // With three acknowledgements 300 ms apart, the full report may come no earlier than 850 ms;
      // the 50 ms allows for timing.
      EXPECT_GE(reports[i].second, 3 * kAckDelay - 50ms) << "reported before the last acknowledgement";
    } else {
      // Never ahead of the blocks acknowledged by then.
      const auto acked = std::min<std::int64_t>(3, (reports[i].second + 50ms) / kAckDelay);
      EXPECT_LE(reports[i].first * static_cast<double>(job.size()), static_cast<double>(acked * 4000)) << i;
    }
  }
}

TEST_F(RouterToSimulator, AfterAQuietSpellTheNextMessageUsesAFreshConnection) {
  Start({});
  NetworkCutterPort port(name_);
  const Result opened = port.Open();
  ASSERT_TRUE(opened.IsOk()) << opened.message;
  // Set after Open, so the sends that follow go over the connection Open made until a pause
  // exceeds 400 ms.
  port.reopenAfter = 400ms;
  ASSERT_TRUE(port.Send("A;", TransferKind::Command).IsOk());  // opened just now: same connection
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(port.Send("B;", TransferKind::Command).IsOk());
  // "block 1 " shows that B went as the second block on the first connection.
  ASSERT_TRUE(Eventually([&] { return sim_->CountLines("block 1 ") == 1; })) << sim_->AllLines();
  EXPECT_EQ(Connections(), 1);
  // A 600 ms quiet spell exceeds the 400 ms reopenAfter, so C must go over a second connection.
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(port.Send("C;", TransferKind::Command).IsOk());
  EXPECT_TRUE(Eventually([&] { return Connections() == 2; })) << sim_->AllLines();
  // All three commands arrive, each with its CR; none is lost across the reconnect.
  EXPECT_EQ(ReadWholeFile(received_), "A;\rB;\rC;\r");
  // Sequence numbers start again on the new connection.
  EXPECT_EQ(sim_->CountLines("block 0 "), 2) << sim_->AllLines();
}

TEST_F(RouterToSimulator, ABlockTheCutterNeverAcceptsFailsTheSendNamingIt) {
  // The simulator refuses block 1 up to 99 times, so within the shortened timings it is never
  // accepted.
  Start({"--nak-block", "1", "--nak-times", "99"});
  // FastLanTimings(0.2) shortens the LAN waits, so the retries end quickly.
  PortOpenResult opened = Open(name_, FastLanTimings(0.2));
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  // 12000 bytes make three 4000-byte blocks, numbered 0 to 2.
  const Result sent = (*opened.value)->Send(Job(12000), TransferKind::Job);
  EXPECT_EQ(sent.status, ResultStatus::Failed) << sim_->AllLines();
  EXPECT_NE(sent.message.find("block #1"), std::string::npos) << sent.message;
  // The failure is also logged, naming the host.
  EXPECT_NE(LogText().find("Error writing to lan port 127.0.0.1"), std::string::npos);
  // Only the block before the hole reached the cutter.
  EXPECT_EQ(ReadWholeFile(received_), Job(12000).substr(0, 4000));
}

TEST_F(RouterToSimulator, ASilentCutterFailsTheSend) {
  // The simulator never answers a block.
  Start({"--silent"});
  PortOpenResult opened = Open(name_, FastLanTimings(0.2));
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  const Result sent = (*opened.value)->Send(Job(100), TransferKind::Job);
  EXPECT_EQ(sent.status, ResultStatus::Failed);
  // The first block, numbered 0, is the one left waiting.
  EXPECT_NE(sent.message.find("block #0"), std::string::npos) << sent.message;
}

TEST_F(RouterToSimulator, AStopEndsTheSendAndTheNextSendStartsAfresh) {
  Start({"--silent"});
  PortOpenResult opened = Open(name_);
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  orvex::stop_source stop;
  // Requests a stop 300 ms into a send whose answer never comes.
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  const auto start = Clock::now();
  const Result sent = (*opened.value)->Send(Job(9000), TransferKind::Job, stop.get_token());
  // Joined before the checks, so the thread has finished with stop by then.
  stopper.join();
  EXPECT_EQ(sent.status, ResultStatus::Canceled);
  EXPECT_LT(Clock::now() - start, 5s);
  // The old stop does not reach the next send: it goes out over a fresh
  // link (and is stopped in turn, since this cutter never answers).
  orvex::stop_source second;
  std::thread stopper2([&] {
    std::this_thread::sleep_for(500ms);
    second.request_stop();
  });
  const Result next = (*opened.value)->Send("PU;", TransferKind::Command, second.get_token());
  stopper2.join();
  EXPECT_EQ(next.status, ResultStatus::Canceled) << next.message;
  // len 4 is "PU;" with its CR: the command reached the cutter, which never answered it.
  EXPECT_TRUE(Eventually([&] { return sim_->CountLines("size 80 len 4 unanswered") >= 1; }))
      << sim_->AllLines();
  // At least two connections: the next send did not reuse the link of the stopped one.
  EXPECT_GE(Connections(), 2);
}

TEST_F(Router, ADevicePathIsASerialPortThatDeliversToTheLine) {
  const std::string received = dir_.File("serial.txt");
  // "--serial" makes the simulator offer a pseudo-terminal, whose path SerialPath gives.
  SimProcess sim({"--serial", "--output", received});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  // The read time-out is the pause after each chunk.
  PortOpenResult opened = Open(sim.SerialPath(), {}, 200ms);
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  // A device path is neither an "lpt" nor a "lan" name, so it is routed to serial.
  ASSERT_EQ((*opened.value)->Kind(), PkSerial);
  const std::string job = Job(9000);
  ASSERT_TRUE((*opened.value)->Send(job, TransferKind::Job).IsOk());
  // Delivery over the line may finish after Send returns, so the received file is polled.
  EXPECT_TRUE(Eventually([&] { return ReadWholeFile(received) == job; })) << ReadWholeFile(received).size();
}

TEST_F(RouterToSimulator, BlocksFromTheCutterAreAcknowledgedByTheLink) {
  // The simulator itself sends one block, "OK\r", to the port.
  Start({"--send-block", "OK\r"});
  NetworkCutterPort port(name_);
  const Result opened = port.Open();
  ASSERT_TRUE(opened.IsOk()) << opened.message;
  // Open alone is enough: the link acknowledges the cutter's block 0 without any Send or read.
  ASSERT_TRUE(Eventually([&] { return sim_->CountLines("peer ack 0") == 1; })) << sim_->AllLines();
  // The link counts the one block it received.
  EXPECT_EQ(port.Link()->Statistics().receivecount, 1);
}

#endif
