// Cutter discovery: the broadcast addresses taken from the interface table,
// the reply rules, and real searches over UDP on loopback against a
// responder the test runs itself and against the cutter simulator. Nothing
// here sends to any address but 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/lan/cutter_discovery.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "sim_process.h"
#include "support/eventually.h"
#include "support/loopback_udp.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Gives the address in network byte order, as inet_pton stores it; an unparsable string leaves 0.
std::uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

InterfaceInfo Entry(unsigned flags, const char* address, const char* netmask) {
  const std::uint32_t mask = netmask ? Ip(netmask) : 0;
  // A missing netmask is passed as a null pointer, for an interface that reports no mask.
  return InterfaceInfoOf(flags, Ip(address), netmask ? &mask : nullptr);
}

// A cutter as the test scripts it: takes queries on one socket and sends the
// replies it is given from another, back to the querier's port.
class Responder {
 public:
  // The thread starts in the body, after every member Run uses has been initialized.
  explicit Responder(std::vector<std::string> replies) : replies_(std::move(replies)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Responder() {
    // Run checks stop_ between receives of at most 20 ms, so the join returns soon.
    stop_.store(true);
    thread_.join();
  }
  std::uint16_t QueryPort() const { return query_.Port(); }
  std::uint16_t ReplyPort() const { return reply_.Port(); }
  std::vector<std::string> Queries() const {
    std::lock_guard<std::mutex> lock(lock_);
    return queries_;
  }
  // Sends bytes from the reply socket to port (an unasked datagram).
  void SendFromReplyPort(std::uint16_t port, const std::string& bytes) const { reply_.SendTo(port, bytes); }

 private:
  void Run() {
    while (!stop_.load()) {
      std::string query;
      std::uint16_t from = 0;
      if (!query_.Receive(query, from, 20ms)) continue;
      {
        std::lock_guard<std::mutex> lock(lock_);
        queries_.push_back(query);
      }
      // Each query is answered with every scripted reply, sent from the reply socket to the port
      // the query came from.
      for (const std::string& reply : replies_) reply_.SendTo(from, reply);
    }
  }

  LoopbackUdp query_;
  LoopbackUdp reply_;
  std::vector<std::string> replies_;
  mutable std::mutex lock_;
  std::vector<std::string> queries_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Discovery : public ::testing::Test {
 protected:
  // A discovery object that queries only the loopback responder.
  std::unique_ptr<CutterDiscovery> Loopback(std::uint16_t queryPort, std::uint16_t replyPort) {
    auto lan =
        std::make_unique<CutterDiscovery>(std::vector<DiscoveryTarget>{{"127.0.0.1", queryPort}}, replyPort);
    // Waits of 30 ms and 1 ms keep each search short.
    lan->SetRoundWait(30ms, 1ms);
    return lan;
  }
  std::vector<std::string> LogLinesWith(const std::string& text) {
    std::vector<std::string> lines;
    const std::string all = ReadWholeFile(log_.Current());
    // Splits the log at newlines; a last line without a newline is still checked.
    for (std::size_t start = 0; start < all.size();) {
      std::size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(start, end - start);
      if (line.find(text) != std::string::npos) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  TempDir dir_;
  // log_ is built from dir_ and logScope_ from log_, so these members must stay in this order.
  LogOutput log_{dir_.Path().string(), "discovery"};
  LogScope logScope_{log_};
};

}  // namespace

TEST(DiscoveryAddresses, OneBroadcastAddressPerUsableIPv4InterfaceThenAllOnes) {
  const unsigned upBroadcast = IFF_UP | IFF_BROADCAST;
  const std::vector<InterfaceInfo> table{
      Entry(IFF_UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"),  // loopback: skipped
      Entry(upBroadcast, "192.168.1.20", "255.255.255.0"),     // Ethernet
      Entry(IFF_BROADCAST, "10.1.2.3", "255.0.0.0"),           // down: skipped
      Entry(IFF_UP, "172.16.0.9", "255.255.0.0"),              // point to point: skipped
      Entry(upBroadcast, "10.9.8.7", "0.0.0.0"),               // mask 0: would be all ones again
      Entry(upBroadcast, "10.9.8.8", nullptr),                 // no netmask: skipped
      Entry(upBroadcast, "192.168.1.21", "255.255.255.0"),     // same network: listed again
  };
  EXPECT_EQ(BroadcastAddressesOf(table),
            (std::vector<std::string>{"192.168.1.255", "192.168.1.255", "255.255.255.255"}));
  // An empty table still yields the all-ones address.
  EXPECT_EQ(BroadcastAddressesOf({}), std::vector<std::string>{"255.255.255.255"});

  const InterfaceInfo& ethernet = table[1];
  EXPECT_EQ(ethernet.ips, "192.168.1.20");
  EXPECT_EQ(ethernet.masks, "255.255.255.0");
  EXPECT_EQ(ethernet.subcasts, "192.168.1.255");
  // subcast1 holds the inverted mask in network byte order, the host part that makes the broadcast
  // address.
  EXPECT_EQ(ethernet.subcast1, Ip("0.0.0.255"));
  EXPECT_EQ(table[4].subcasts, "255.255.255.255");
  EXPECT_TRUE(table[5].masks.empty() && table[5].subcasts.empty());
}

TEST(DiscoveryAddresses, TheMachinesOwnTableIsReadWithoutComplaint) {
  TempDir dir;
  LogOutput log(dir.Path().string(), "discovery");
  LogScope logScope(log);
  std::vector<InterfaceInfo> table;
  EXPECT_TRUE(GetInterfaceInfo(table));
  EXPECT_LE(table.size(), kMaxInterfaces);
  // A read without problems writes no log file at all.
  EXPECT_FALSE(std::filesystem::exists(log.Current())) << "nothing to complain about";
  CutterDiscovery lan;  // reads the table; searching is left to the caller
  ASSERT_FALSE(lan.BroadcastAddress().empty());
  EXPECT_EQ(lan.BroadcastAddress().back(), "255.255.255.255");
  EXPECT_TRUE(lan.List().empty());
}

TEST_F(Discovery, RepliesAreTakenOnlyFromTheReplyPortAndOnlyWhenTheyBeginWithKova) {
  CutterDiscovery lan({}, kDiscoveryReplyPort);
  struct Case {
    const char* what;
    std::string data;
    std::string ip;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"a cutter", "KOVA CUTTER", "192.168.1.50", 32001},
      {"the same cutter again", "KOVA OTHER", "192.168.1.50", 32001},
      {"the query port", "KOVA CUTTER", "192.168.1.51", 32000},
      {"three bytes", "KOV", "192.168.1.52", 32001},
      {"lower case", "kova cutter", "192.168.1.53", 32001},
      {"the file notice", "KOVA FILE", "192.168.1.54", 32001},
      {"just the prefix", "KOVA", "192.168.1.55", 32001},
      {"binary tail", std::string("KOVA\0\xff", 6), "192.168.1.56", 32001},
  };
  // Each case goes straight into the read handler, with no socket involved.
  for (const Case& c : cases) lan.DoUDPRead(c.data, c.ip, c.port);

  const std::vector<KOVAEquipment> found = lan.List();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].ip, "192.168.1.50");
  EXPECT_EQ(found[0].response, "KOVA CUTTER");
  EXPECT_EQ(found[1].ip, "192.168.1.55");
  EXPECT_EQ(found[2].response, "KOVA\uFFFD\uFFFD") << "shown, stored and logged: no NUL, no invalid UTF-8";
  EXPECT_TRUE(lan.FileOutput());
}

// A reply is text from anyone on the network: it reaches the port list, the
// settings file (with a selection) and the log only cleaned and shortened.
TEST_F(Discovery, ReplyTextIsCleanedBeforeItIsListed) {
  CutterDiscovery lan({}, kDiscoveryReplyPort);
  const std::string forgedLog = "KOVA X\r\n13.14:05:09.123:forged log line";
  // CR and LF become replacement characters, so the reply cannot start a forged line in the log.
  lan.DoUDPRead(forgedLog, "10.0.0.1", kDiscoveryReplyPort);
  lan.DoUDPRead(
      "KOVA \xC2\x9B"
      "31mred\x1B[0m",
      "10.0.0.2", kDiscoveryReplyPort);  // C1 CSI, then ESC
  lan.DoUDPRead("KOVA " + std::string(500, 'n'), "10.0.0.3", kDiscoveryReplyPort);
  lan.DoUDPRead("KOVA Schneideplotter \xC3\xBC", "10.0.0.4", kDiscoveryReplyPort);
  const std::vector<KOVAEquipment> found = lan.List();
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].response, "KOVA X\uFFFD\uFFFD13.14:05:09.123:forged log line");
  EXPECT_EQ(found[1].response, "KOVA \uFFFD31mred\uFFFD[0m");
  // A reply of 505 characters is cut to kMaxReplyCharacters characters, prefix included, and
  // marked with three dots.
  EXPECT_EQ(found[2].response, "KOVA " + std::string(kMaxReplyCharacters - 5, 'n') + "...");
  EXPECT_EQ(found[3].response, "KOVA Schneideplotter \xC3\xBC") << "valid UTF-8 stays as it is";
}

TEST_F(Discovery, AFloodOfSendersIsCapped) {
  CutterDiscovery lan({}, kDiscoveryReplyPort);
  for (std::size_t i = 0; i < kMaxDiscoveredCutters + 10; ++i)
    lan.DoUDPRead("KOVA X", "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                  kDiscoveryReplyPort);
  EXPECT_EQ(lan.List().size(), kMaxDiscoveredCutters);
}

TEST_F(Discovery, FindsALoopbackCutterWithFourQueriesAndLogsEach) {
  Responder cutter({"KOVA CUTTER"});
  Responder second({"KOVA SECOND"});
  CutterDiscovery lan({{"127.0.0.1", cutter.QueryPort()}, {"127.0.0.1", second.QueryPort()}},
                      cutter.ReplyPort());
  lan.SetRoundWait(30ms, 1ms);
  const DiscoveryReport report = lan.FindCutters();

  // Two targets with 4 queries each make 8 queries.
  EXPECT_EQ(report.queriesSent, 8);
  EXPECT_EQ(report.sendErrors, 0);
  // Only the first responder sends from the reply port the search expects, so the second
  // responder's answer is not listed.
  ASSERT_TRUE(Eventually([&] { return lan.List().size() == 1; }));
  EXPECT_EQ(lan.List()[0].ip, "127.0.0.1");
  EXPECT_EQ(lan.List()[0].response, "KOVA CUTTER");  // the second one answers from another port
  EXPECT_EQ(cutter.Queries(), std::vector<std::string>(4, "KOVA GET"));

  const std::vector<std::string> sent = LogLinesWith("send KOVA GET to ");
  ASSERT_EQ(sent.size(), 8u);
  // Every send line in the log names the loopback target.
  for (const std::string& line : sent)
    EXPECT_NE(line.find(":send KOVA GET to 127.0.0.1"), std::string::npos) << line;
}

TEST_F(Discovery, OverUdpIgnoresStrangersShortAndLowerCaseRepliesAndASearchForgetsThePast) {
  Responder cutter({});  // answers no query by itself
  auto lan = Loopback(cutter.QueryPort(), cutter.ReplyPort());
  LoopbackUdp stranger;
  // This comes from a port other than the reply port, so it must be ignored despite the right
  // text.
  stranger.SendTo(lan->LocalPort(), "KOVA STRANGER");  // right text, wrong port
  cutter.SendFromReplyPort(lan->LocalPort(), "KO");
  cutter.SendFromReplyPort(lan->LocalPort(), "kova lower");
  // A fixed wait gives the ignored datagrams time to arrive, so the empty list proves they were
  // dropped.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(lan->List().empty());
  EXPECT_FALSE(lan->FileOutput());

  cutter.SendFromReplyPort(lan->LocalPort(), "KOVA FILE");
  cutter.SendFromReplyPort(lan->LocalPort(), "KOVA CUTTER");
  // The file notice sets FileOutput without adding an entry to the list.
  ASSERT_TRUE(Eventually([&] { return lan->List().size() == 1 && lan->FileOutput(); }));
  EXPECT_EQ(lan->List()[0].response, "KOVA CUTTER");

  // A new search empties the list before querying, so the earlier answer is gone when nobody
  // replies.
  lan->FindCutters();  // nobody answers this one
  EXPECT_TRUE(lan->List().empty());
}

TEST_F(Discovery, CancelEndsTheSearchEarly) {
  Responder cutter({});
  auto lan = Loopback(cutter.QueryPort(), cutter.ReplyPort());
  lan->SetRoundWait(5s, 0ms);
  orvex::stop_source stop;
  // The stop is requested before the search starts, so no query goes out and the 5 s wait is
  // skipped.
  stop.request_stop();
  const auto start = std::chrono::steady_clock::now();
  const DiscoveryReport report = lan->FindCutters(stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(report.queriesSent, 0);
}

TEST_F(Discovery, AStopRequestedFromAnotherThreadEndsASearchRunningOnAWorker) {
  Responder cutter({"KOVA CUTTER"});
  auto lan = Loopback(cutter.QueryPort(), cutter.ReplyPort());
  lan->SetRoundWait(60s, 0ms);  // only the stop can end the first round's wait
  DiscoveryReport report;
  // orvex::jthread passes its own stop token to the search, and request_stop below triggers it.
  orvex::jthread worker([&](orvex::stop_token stop) { report = lan->FindCutters(stop); });
  ASSERT_TRUE(Eventually([&] { return lan->List().size() == 1; }));
  worker.request_stop();
  worker.join();
  // Only the first round's query went out before the stop.
  EXPECT_EQ(report.queriesSent, 1);
}

TEST_F(Discovery, ASendThatFailsIsCountedAndTheSearchGoesOn) {
  Responder cutter({"KOVA CUTTER"});
  // The target that is not an address fails each of its 4 sends, while the loopback target still
  // sends its 4.
  CutterDiscovery lan({{"not an address", 32000}, {"127.0.0.1", cutter.QueryPort()}}, cutter.ReplyPort());
  lan.SetRoundWait(20ms, 1ms);
  const DiscoveryReport report = lan.FindCutters();
  EXPECT_EQ(report.sendErrors, 4);
  EXPECT_EQ(report.queriesSent, 4);
  // The last error message names the failing target.
  EXPECT_NE(report.lastSendError.find("not an address"), std::string::npos);
  EXPECT_TRUE(Eventually([&] { return lan.List().size() == 1; }));
}

#ifdef ORVEX_SIM_PATH
TEST_F(Discovery, FindsTheSimulatorAndItsFileNotice) {
  // Port 0 in each switch lets the simulator pick free ports, which WaitListening reads back from
  // its listening line.
  SimProcess sim(
      {"--port", "0", "--udp-port", "0", "--reply-port", "0", "--reply", "KOVA SIM 1", "--file-notice"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  auto lan = Loopback(static_cast<std::uint16_t>(sim.UdpPort()), static_cast<std::uint16_t>(sim.ReplyPort()));
  lan->FindCutters();
  // The simulator's output is added to the failure message to show why no cutter was found.
  ASSERT_TRUE(Eventually([&] { return lan->List().size() == 1 && lan->FileOutput(); })) << sim.AllLines();
  EXPECT_EQ(lan->List()[0].ip, "127.0.0.1");
  EXPECT_EQ(lan->List()[0].response, "KOVA SIM 1");
}
#endif
