// The output port router: what each port name makes, file ports on real
// files, and network ports against the cutter simulator on loopback.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "settings/log.h"
#include "comm/port_out.h"
#include "geometry/utils.h"
#include "lan_test_timing.h"
#include "sim_process.h"
#include "support/eventually.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "settings/time_text.h"

using namespace std::chrono_literals;

namespace {

using TClock = std::chrono::steady_clock;

// Only the name and the LAN timings vary between tests; the serial settings are fixed. The
// constructor already tries to open the port, so OpenOk means something straight away.
std::unique_ptr<TPortOut> MakeRouter(const std::string& name, const TLanTimings& timings = {}) {
  return std::make_unique<TPortOut>(name, 38400, ParityNone, 8, StopBits_1, 20000, TH_Auto, true, "", timings);
}

// A job of n bytes: printable text in lines, as the cutter gets it.
std::string Job(std::size_t n) {
  // Appends numbered plot lines until there are at least n bytes, then cuts to exactly n, so the
  // last line may be split. n of 0 gives an empty job.
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "PD" + std::to_string(i) + "," + std::to_string(i * 3) + ";\n";
  s.resize(n);
  return s;
}

// Runs the test in a folder of its own: file port names are relative paths
// beginning with "lpt".
class TWorkingFolder {
 public:
  // Sets the working folder of the whole process, so relative "lpt" names resolve inside folder.
  // The destructor puts the saved folder back.
  explicit TWorkingFolder(const std::filesystem::path& folder) : FBack(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TWorkingFolder() { std::filesystem::current_path(FBack); }
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

 private:
  std::filesystem::path FBack;
};

class Router : public ::testing::Test {
 protected:
  std::string LogText() { return std::filesystem::exists(log.Current()) ? ReadWholeFile(log.Current()) : ""; }

  // dir holds the log and work the port files. Both are declared before log, which is built from
  // dir's path.
  TTempDir dir;
  TTempDir work;
  TLogOutput log{dir.path().string(), "router"};
  TLogScope logScope{log};
  // recorder is declared before hostScope, which is given it, so recorder is built first and
  // destroyed last. The cancel test works by setting its canceled flag.
  TRecordingHost recorder;
  THostScope hostScope{recorder};
};

}  // namespace

// Null names match only in exact lowercase. "lpt" and "lan" match in any case on the first three
// characters. Every other name, "la" and "" included, is serial.
TEST(RouterNames, TheFirstThreeCharactersChooseTheKindIgnoringCase) {
  struct Case {
    const char* name;
    TPortKind kind;
  };
  const Case cases[] = {
      {"LPT1", PK_File},          {"lpt1", PK_File},           {"lPt_out.txt", PK_File},
      {"lan10.0.0.5", PK_Lan},    {"LAN10.0.0.5", PK_Lan},     {"Lan10.0.0.5", PK_Lan},
      {"lan", PK_Lan},            {"none", PK_Null},           {"keiner", PK_Null},
      {"None", PK_Serial},        {"KEINER", PK_Serial},       {"/dev/cu.usbmodem1411", PK_Serial},
      {"la", PK_Serial},          {"", PK_Serial},             {"File Output", PK_Serial},
  };
  for (const Case& c : cases) EXPECT_EQ(PortKindOf(c.name), c.kind) << '"' << c.name << '"';
}

TEST_F(Router, ANullPortIsOpenAndDropsEverything) {
  auto port = MakeRouter("none");
  // A null port needs no device, so it is open at once.
  EXPECT_TRUE(port->OpenOk());
  EXPECT_TRUE(port->send_message(Job(6000)).Delivered());
  // A null port is neither a network port nor a file port.
  EXPECT_FALSE(port->lan() || port->lpt());
}

// --- file ports ---------------------------------------------------------------------

TEST_F(Router, AFilePortWritesExactlyTheMessageAndNoLogLine) {
  TWorkingFolder inFolder(work.path());
  WriteWholeFile(work.file("lpt1"), std::string(100, 'x'));  // an older, longer job
  auto port = MakeRouter("lpt1");
  ASSERT_TRUE(port->lpt());
  ASSERT_TRUE(port->OpenOk());
  // On a file port neither message gets a CR.
  EXPECT_TRUE(port->send_message("PU0,0;PD1;").Delivered());
  EXPECT_TRUE(port->send_message("PG;").Delivered());
  EXPECT_EQ(ReadWholeFile(work.file("lpt1")), "PU0,0;PD1;PG;");
  EXPECT_EQ(LogText().find(")>"), std::string::npos);

  // A file port has no reply to read. get_response returns empty with ELLineFeedReceived as the
  // exit reason, and this counts as no error.
  EXPECT_EQ(port->get_response(10), "");
  EXPECT_EQ(port->ExitLoopReason(), ELLineFeedReceived);
  EXPECT_FALSE(port->ErrorOccurred());
  // SendResponseRetry still writes the query to the file, after the earlier sends, and returns an
  // empty reply.
  EXPECT_EQ(port->SendResponseRetry("IN;", 10), "");
  EXPECT_EQ(ReadWholeFile(work.file("lpt1")), "PU0,0;PD1;PG;IN;");
}

TEST_F(Router, AFilePortThatDoesNotExistIsNotCreatedUntilItAppears) {
  TWorkingFolder inFolder(work.path());
  auto port = MakeRouter("LPT2");
  // Construction tried to open LPT2 and failed, without creating the file.
  EXPECT_FALSE(port->OpenOk());
  EXPECT_EQ(port->openerror, "Unable to open port LPT2 : No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(work.file("LPT2")));
  // Sending through the unopened port fails.
  EXPECT_EQ(port->send_message("PU;").status, TDeliveryStatus::DS_Failed);

  WriteWholeFile(work.file("LPT2"), "");
  port->open_port();  // what the opener's waiting loop does
  // Once the file exists, the retried open succeeds.
  EXPECT_TRUE(port->OpenOk());
  EXPECT_TRUE(port->send_message("PU;").Delivered());
  EXPECT_EQ(ReadWholeFile(work.file("LPT2")), "PU;");
}

TEST_F(Router, AFilePortOnAPipeNeitherHangsWithoutAReaderNorDiesWhenTheReaderLeaves) {
  TWorkingFolder inFolder(work.path());
  ASSERT_EQ(::mkfifo("lptpipe", 0600), 0);
  // With no reader, construction must fail to open instead of blocking.
  auto lonely = MakeRouter("lptpipe");
  EXPECT_FALSE(lonely->OpenOk());

  // O_NONBLOCK keeps the test's open of the read end from waiting for a writer.
  const int reader = ::open("lptpipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto port = MakeRouter("lptpipe");
  ASSERT_TRUE(port->OpenOk());
  ::close(reader);
  // The reader has left, so the write must fail and be reported, not end the test process.
  const TDeliveryResult result = port->send_message(Job(100));
  EXPECT_EQ(result.status, TDeliveryStatus::DS_Failed);
  EXPECT_NE(result.reason.find("Error writing to file port lptpipe"), std::string::npos) << result.reason;
}

// --- network ports ------------------------------------------------------------------

TEST_F(Router, ALanPortWithoutAHostOrWithNobodyListeningDoesNotOpen) {
  const auto start = TClock::now();
  // "lan" with no host is still a network port, but it cannot open.
  auto empty = MakeRouter("lan");
  EXPECT_TRUE(empty->lan());
  EXPECT_FALSE(empty->OpenOk());
  EXPECT_NE(empty->openerror.find("Unable to open port lan"), std::string::npos);

  // Nothing listens on port 1 of loopback, so the connection is refused.
  auto refused = MakeRouter("lan127.0.0.1:1");
  EXPECT_FALSE(refused->OpenOk());
  EXPECT_NE(refused->openerror.find("127.0.0.1"), std::string::npos) << refused->openerror;
  EXPECT_EQ(refused->send_message(Job(6000)).status, TDeliveryStatus::DS_Failed);
  // Both attempts together stay under 5 s.
  EXPECT_LT(TClock::now() - start, 5s);
}

#ifdef ORVEX_SIM_PATH

namespace {

class RouterToSimulator : public Router {
 protected:
  // Port 0 lets the simulator choose a free port, which TcpPort reads back. Received bytes go to
  // the received file, and the name starts with "Lan" in mixed case.
  void Start(std::vector<std::string> switches) {
    switches.insert(switches.end(), {"--port", "0", "--no-udp", "--output", received});
    sim = std::make_unique<TSimProcess>(switches);
    ASSERT_TRUE(sim->WaitListening()) << sim->AllLines();
    name = "Lan127.0.0.1:" + std::to_string(sim->TcpPort());
  }
  // Counts the lines that start with "connect "; rfind at position 0 is a starts-with test.
  int Connections() const {
    int n = 0;
    for (const std::string& line : sim->Lines()) n += line.rfind("connect ", 0) == 0 ? 1 : 0;
    return n;
  }

  // dir belongs to the base class, so it already exists when this initializer runs.
  std::string received = dir.file("received.txt");
  std::unique_ptr<TSimProcess> sim;
  std::string name;
};

}  // namespace

TEST_F(RouterToSimulator, ALongJobArrivesWholeAndAShortCommandGetsItsCR) {
  Start({});
  auto port = MakeRouter(name);
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  // The constructor connects before anything is sent.
  EXPECT_TRUE(Eventually([&] { return Connections() == 1; }));  // connected while being created

  const std::string job = Job(10001);  // 4000 + 4000 + 2001 bytes
  const TDeliveryResult sent = port->send_message(job);
  ASSERT_TRUE(sent.Delivered()) << sent.reason << "\n" << sim->AllLines();
  EXPECT_EQ(ReadWholeFile(received), job);
  EXPECT_TRUE(port->send_message("PG;").Delivered());
  // On the network port the command gets a CR appended.
  EXPECT_EQ(ReadWholeFile(received), job + "PG;\r");
  // At least four acknowledgements: one for each of the 4000, 4000 and 2001-byte blocks, and one
  // for PG;.
  EXPECT_GE(sim->CountLines(" ack"), 4);
}

TEST_F(RouterToSimulator, AfterAQuietSpellTheNextMessageUsesAFreshConnection) {
  Start({});
  auto port = MakeRouter(name);
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  // StrToTime1 turns the text into 400 ms. After a quiet spell longer than that, the next message
  // reconnects.
  port->ReopenTimeout = StrToTime1("00:00:00.4");
  ASSERT_TRUE(port->send_message("A;").Delivered());  // created just now: same connection
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(port->send_message("B;").Delivered());
  // "block 1 " shows that B went as the second block on the first connection.
  ASSERT_TRUE(Eventually([&] { return sim->CountLines("block 1 ") == 1; })) << sim->AllLines();
  EXPECT_EQ(Connections(), 1);
  // A 600 ms pause exceeds the 400 ms, so C must open a second connection.
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(port->send_message("C;").Delivered());
  EXPECT_TRUE(Eventually([&] { return Connections() == 2; })) << sim->AllLines();
  EXPECT_EQ(ReadWholeFile(received), "A;\rB;\rC;\r");
  // Sequence numbers start again on the new connection.
  EXPECT_EQ(sim->CountLines("block 0 "), 2) << sim->AllLines();
}

TEST_F(RouterToSimulator, ABlockTheCutterNeverAcceptsFailsTheSendNamingIt) {
  // The simulator refuses block 1 up to 99 times, so it is never accepted.
  Start({"--nak-block", "1", "--nak-times", "99"});
  // FastLanTimings(0.2) shortens the waits, so the retries end quickly.
  auto port = MakeRouter(name, FastLanTimings(0.2));
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  // 12000 bytes make three 4000-byte blocks, numbered 0 to 2.
  const TDeliveryResult sent = port->send_message(Job(12000));
  EXPECT_EQ(sent.status, TDeliveryStatus::DS_Failed) << sim->AllLines();
  EXPECT_NE(sent.reason.find("block #1"), std::string::npos) << sent.reason;
  // The failure also sets the port's error flag.
  EXPECT_TRUE(port->ErrorOccurred());
  // Only the block before the hole reached the cutter.
  EXPECT_EQ(ReadWholeFile(received), Job(12000).substr(0, 4000));
}

TEST_F(RouterToSimulator, ASilentCutterFailsTheSend) {
  Start({"--silent"});
  auto port = MakeRouter(name, FastLanTimings(0.2));
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  // The silent cutter never answers the first block, numbered 0.
  const TDeliveryResult sent = port->send_message(Job(100));
  EXPECT_EQ(sent.status, TDeliveryStatus::DS_Failed);
  EXPECT_NE(sent.reason.find("block #0"), std::string::npos) << sent.reason;
}

TEST_F(RouterToSimulator, CancelStopsTheSend) {
  Start({"--silent"});
  auto port = MakeRouter(name);
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  // Cancel reaches the send only through recorder, which hostScope installs. The flag is set 300
  // ms into a send the silent cutter never answers.
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    recorder.canceled.store(true);
  });
  const auto start = TClock::now();
  const TDeliveryResult sent = port->send_message(Job(9000));
  // Joined before the checks, so the thread is done with recorder.
  stopper.join();
  EXPECT_EQ(sent.status, TDeliveryStatus::DS_Canceled);
  EXPECT_LT(TClock::now() - start, 5s);
}

TEST_F(Router, ADevicePathIsASerialPortThatDeliversToTheLine) {
  const std::string received = dir.file("serial.txt");
  TSimProcess sim({"--serial", "--output", received});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  // A device path is neither an "lpt" nor a "lan" name, so it is serial.
  auto port = MakeRouter(sim.SerialPath());
  ASSERT_EQ(port->Kind(), PK_Serial);
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  port->SetReadTimeout(StrToTime1("00:00:00.2"));  // the pause after each chunk
  const std::string job = Job(9000);
  ASSERT_TRUE(port->send_message(job).Delivered());
  // Delivery over the line may finish after the send returns, so the file is polled.
  EXPECT_TRUE(Eventually([&] { return ReadWholeFile(received) == job; })) << ReadWholeFile(received).size();
}

TEST_F(RouterToSimulator, BytesFromTheCutterReachTheReplyReader) {
  // The simulator itself sends "OK\r" to the port.
  Start({"--send-block", "OK\r"});
  auto port = MakeRouter(name);
  ASSERT_TRUE(port->OpenOk()) << port->openerror;
  // The reply comes back without its CR, and the reader stops because the line ended.
  EXPECT_EQ(port->get_response(10), "OK");
  EXPECT_EQ(port->ExitLoopReason(), ELLineFeedReceived);
}

#endif
