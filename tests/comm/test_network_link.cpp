// The network link against the cutter simulator (real TCP on loopback), and
// against a scripted peer where a test needs byte-exact control.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "comm/lan/lan_block.h"
#include "comm/lan/network_link.h"
#include "geometry/utils.h"
#include "lan_test_timing.h"
#include "scripted_peer.h"
#include "settings/log.h"
#include "settings/platform.h"
#include "settings/stop_token.h"
#include "sim_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Every byte value, so that answers and size codes also travel as data.
std::string JobText(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class LanLink : public ::testing::Test {
 protected:
  std::unique_ptr<NetworkLink> Link(int port, const LanTimings& timings,
                                    LinkConnector connector = ConnectTcp) {
    auto link = std::make_unique<NetworkLink>(timings, std::move(connector));
    link->SetHost("127.0.0.1");
    link->SetPort(static_cast<std::uint16_t>(port));
    // What the cutter's blocks hold, in order.
    link->SetPeerDataHandler([this](const std::string& data) {
      std::lock_guard<std::mutex> lock(peerDataLock_);
      peerData_ += data;
    });
    return link;
  }
  std::string PeerData() {
    std::lock_guard<std::mutex> lock(peerDataLock_);
    return peerData_;
  }
  std::unique_ptr<SimProcess> Sim(std::vector<std::string> switches) {
    switches.insert(switches.end(), {"--port", "0", "--no-udp", "--output", output_});
    auto sim = std::make_unique<SimProcess>(switches);
    EXPECT_TRUE(sim->WaitListening());
    return sim;
  }
  std::string Received() { return ReadWholeFile(output_); }
  std::string LogText() {
    try {
      return ReadWholeFile(log_.Current());
    } catch (const std::exception&) {
      return {};
    }
  }

  std::mutex peerDataLock_;
  std::string peerData_;
  TempDir dir_;
  std::string output_ = dir_.File("received.bin");
  LogOutput log_{dir_.Path().string(), "lan"};
  LogScope logScope_{log_};
};

// The tests with a scripted peer run over loopback TCP and over memory.
class LanLinkWire : public LanLink, public ::testing::WithParamInterface<TestWire> {};

}  // namespace

TEST_F(LanLink, JobArrivesWholeInBlocksNumberedFromZeroOnEachConnection) {
  auto sim = Sim({});
  const std::string first = JobText(4001);
  {
    auto link = Link(sim->TcpPort(), FastLanTimings(1.0));
    ASSERT_TRUE(link->Connect().IsOk());
    EXPECT_TRUE(link->PostIt(first).IsOk());
    ASSERT_TRUE(link->WaitIdle(10s).IsOk());
    EXPECT_TRUE(sim->WaitForLine("block 0 size 4012 len 4000 ack"));
    EXPECT_TRUE(sim->WaitForLine("block 1 size 80 len 1 ack"));

    // The next message on the same connection goes on counting; 68 bytes
    // need the 256-byte block.
    EXPECT_TRUE(link->PostIt(std::string(68, 'x')).IsOk());
    ASSERT_TRUE(link->WaitIdle(10s).IsOk());
    EXPECT_TRUE(sim->WaitForLine("block 2 size 256 len 68 ack"));
    const LanStatistics stats = link->Statistics();
    EXPECT_EQ(stats.transmitcount, 3);
    EXPECT_EQ(stats.transmitbytes, 4001 + 68);
    EXPECT_EQ(stats.resendcount, 0);
    link->Disconnect();
  }
  // A new link (the network port opens one per connection) starts again at 0.
  auto link = Link(sim->TcpPort(), FastLanTimings(1.0));
  ASSERT_TRUE(link->Connect().IsOk());
  EXPECT_TRUE(link->PostIt(std::string(67, 'y')).IsOk());
  ASSERT_TRUE(link->WaitIdle(10s).IsOk());
  link->Disconnect();
  ASSERT_TRUE(sim->WaitForLine("block 0 size 80 len 67 ack"));
  EXPECT_EQ(Received(), first + std::string(68, 'x') + std::string(67, 'y'));
  EXPECT_EQ(sim->CountLines("duplicate"), 0) << sim->AllLines();
}

TEST_F(LanLink, NakIsAnsweredByFiveResendsThenTheSendStopsAtThatBlock) {
  struct Case {
    int naks;
    bool delivered;
  };
  const std::string job = JobText(12000);  // blocks 0, 1, 2 of 4000 bytes
  for (const Case c : {Case{5, true}, Case{6, false}}) {
    SCOPED_TRACE("naks " + std::to_string(c.naks));
    auto sim = Sim({"--nak-block", "1", "--nak-times", std::to_string(c.naks)});
    // NAKs come at once; the answer time only has to outlast a busy machine,
    // since a timeout there would add a resend the counts below do not expect.
    auto link = Link(sim->TcpPort(), FastLanTimings(1.0));
    ASSERT_TRUE(link->Connect().IsOk());
    const Result posted = link->PostIt(job);
    const Result done = link->WaitIdle(20s);
    const LanStatistics stats = link->Statistics();
    link->Disconnect();
    if (c.delivered) {
      EXPECT_TRUE(posted.IsOk());
      EXPECT_TRUE(done.IsOk()) << done.message;
      EXPECT_EQ(stats.resendcount, 5);
      EXPECT_EQ(stats.nakcount, 5);
      ASSERT_TRUE(sim->WaitForLine("block 2 size 4012 len 4000 ack"));
      EXPECT_EQ(Received(), job);
      EXPECT_FALSE(link->Failed());
    } else {
      // The sixth NAK gives block 1 up, and block 2 is never sent: the
      // cutter must not cut a job with a hole in it.
      EXPECT_EQ(posted.status, ResultStatus::Failed);
      EXPECT_EQ(done.status, ResultStatus::Failed);
      EXPECT_NE(done.message.find("#1 (data bytes 4000 to 7999)"), std::string::npos) << done.message;
      EXPECT_NE(done.message.find("NAK"), std::string::npos) << done.message;
      EXPECT_EQ(stats.resendcount, 5);
      EXPECT_EQ(stats.nakcount, 6);
      EXPECT_EQ(stats.xmitcount, 2);
      EXPECT_EQ(sim->CountLines("block 2 "), 0) << sim->AllLines();
      EXPECT_EQ(Received(), job.substr(0, 4000));
      EXPECT_TRUE(link->Failed());
      EXPECT_NE(LogText().find("nak received on packet #1. Retry #6"), std::string::npos);
      EXPECT_NE(LogText().find("nak received on packet 1. packet not sent.  software or hardware failure."),
                std::string::npos);
      // Nothing more goes out on a link whose send has failed.
      EXPECT_EQ(link->PostIt("PU;").status, ResultStatus::Failed);
    }
    EXPECT_EQ(sim->CountLines("len 4000 nak (injected"), c.naks);
  }
}

TEST_F(LanLink, SilentCutterCostsFiveResendsAfterTimeOutsThenTheBlockIsGivenUp) {
  auto sim = Sim({"--silent"});
  auto link = Link(sim->TcpPort(), FastLanTimings(0.1));
  ASSERT_TRUE(link->Connect().IsOk());
  EXPECT_TRUE(link->PostIt(std::string(67, 'a')).IsOk());  // built; its answer is awaited afterwards
  const Result done = link->WaitIdle(20s);
  EXPECT_EQ(done.status, ResultStatus::Failed);
  EXPECT_NE(done.message.find("#0"), std::string::npos) << done.message;
  EXPECT_NE(done.message.find("no answer"), std::string::npos) << done.message;
  const LanStatistics stats = link->Statistics();
  EXPECT_EQ(stats.timeoutcount, 6);
  EXPECT_EQ(stats.resendcount, 5);
  EXPECT_TRUE(Eventually([&] { return sim->CountLines("block 0 size 80 len 67 unanswered") == 6; }))
      << sim->AllLines();
  const std::string log = LogText();
  EXPECT_NE(log.find("timeout sending packet #0. Retry #1\r\nnow "), std::string::npos) << log;
  EXPECT_NE(log.find("timeout on packet #0. packet not sent.  machine off, software, or hardware failure."),
            std::string::npos);
  EXPECT_TRUE(link->Failed());
  EXPECT_TRUE(link->Idle());
}

TEST_F(LanLink, DroppedConnectionIsReestablishedAndTheJobArrivesWithoutGapsOrRepeats) {
  auto sim = Sim({"--drop-after", "1"});
  auto link = Link(sim->TcpPort(), FastLanTimings(0.25));
  ASSERT_TRUE(link->Connect().IsOk());
  const std::string job = JobText(12000);
  EXPECT_TRUE(link->PostIt(job).IsOk());
  EXPECT_TRUE(link->WaitIdle(20s).IsOk());
  link->Disconnect();
  ASSERT_TRUE(sim->WaitForLine("block 2 size 4012 len 4000"));
  EXPECT_TRUE(sim->WaitForLine("drop "));
  EXPECT_EQ(Received(), job) << sim->AllLines();
  EXPECT_GE(link->Statistics().connectcount, 2);
}

TEST_P(LanLinkWire, ConnectionThatCannotBeReestablishedStopsTheSendNamingTheBlock) {
  ScriptedPeer peer(GetParam());
  auto link = Link(peer.Port(), FastLanTimings(0.25), peer.Connector());
  ASSERT_TRUE(link->Connect().IsOk());
  ASSERT_TRUE(peer.Accept());
  const std::string job = JobText(12000);
  std::thread sender([&] { link->PostIt(job); });
  CmdRecord rec;
  int size = 0;
  ASSERT_TRUE(peer.ReadBlock(rec, size));
  EXPECT_EQ(rec.Addr(), 0u);
  // The cutter goes away right after acknowledging the first block.
  peer.Send(std::string(1, static_cast<char>(kLanAck)));
  peer.CloseListener();
  peer.CloseConnection();
  sender.join();
  const Result done = link->WaitIdle(10s);
  EXPECT_EQ(done.status, ResultStatus::Failed);
  EXPECT_NE(done.message.find("#1 (data bytes 4000 to 7999)"), std::string::npos) << done.message;
  EXPECT_EQ(link->Statistics().xmitcount, 2) << "block 2 must never be built";
  EXPECT_TRUE(link->Failed());
}

TEST_F(LanLink, BlocksFromTheCutterAreAcknowledgedAndADuplicateIsQueuedOnce) {
  auto sim = Sim({"--send-block", "HELLO", "--send-times", "2"});
  auto link = Link(sim->TcpPort(), FastLanTimings(0.25));
  ASSERT_TRUE(link->Connect().IsOk());
  ASSERT_TRUE(Eventually([&] { return sim->CountLines("peer ack 0") == 2; })) << sim->AllLines();
  const LanStatistics stats = link->Statistics();
  EXPECT_EQ(stats.receivecount, 1);
  EXPECT_EQ(stats.duplicaterecord, 1);
  EXPECT_EQ(stats.nextrecv, 1u);
  EXPECT_EQ(PeerData(), "HELLO") << "the duplicate is handed on once";
  link->Disconnect();
}

TEST_P(LanLinkWire, PeerBlockArrivingInsteadOfAnAnswerIsTakenFirstThenOursIsSentAgain) {
  ScriptedPeer peer(GetParam());
  auto link = Link(peer.Port(), FastLanTimings(1.0), peer.Connector());
  ASSERT_TRUE(link->Connect().IsOk());
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(link->PostIt("PU0,0;").IsOk());
  CmdRecord ours;
  int size = 0;
  ASSERT_TRUE(peer.ReadBlock(ours, size));
  EXPECT_EQ(size, 80);

  // Instead of answering, the cutter sends a block of its own (starting 0xFF).
  int peerSize = 0;
  const CmdRecord theirs = DataBlock(std::string(3000, 's'), 0, &peerSize);
  ASSERT_EQ(peerSize, 4012);
  peer.SendBlock(theirs, peerSize);

  std::string before;
  CmdRecord again;
  ASSERT_TRUE(peer.ReadBlock(again, size, &before));
  EXPECT_EQ(before, std::string(1, static_cast<char>(kLanAck))) << "their block is acknowledged first";
  EXPECT_EQ(RecToStr(again, size), RecToStr(ours, size)) << "then ours is sent again, unchanged";
  peer.Send(std::string(1, static_cast<char>(kLanAck)));
  EXPECT_TRUE(link->WaitIdle(5s).IsOk());
  EXPECT_EQ(PeerData(), std::string(3000, 's'));
  EXPECT_EQ(link->Statistics().nakcount, 0);
  link->Disconnect();
}

TEST_P(LanLinkWire, MalformedBytesFromThePeerAreSkippedRefusedOrDroppedNeverQueued) {
  ScriptedPeer peer(GetParam());
  auto link = Link(peer.Port(), FastLanTimings(0.25), peer.Connector());
  ASSERT_TRUE(link->Connect().IsOk());
  ASSERT_TRUE(peer.Accept());
  int size = 0;
  const std::string nak(1, static_cast<char>(kLanNak));
  const std::string ack(1, static_cast<char>(kLanAck));

  // Bytes that cannot start a block: skipped without an answer.
  std::string noise;
  for (int b = 0; b < 0xEE; ++b) noise += static_cast<char>(b);
  noise += "\xEE\xEF\xF1\xF2";  // in the size ranges, but no size codes
  peer.Send(noise);
  EXPECT_EQ(peer.Read(300ms), "");

  // A flipped bit: NAK.
  CmdRecord bad = DataBlock("bad crc", 0, &size);
  bad.buffer[40] ^= 0x10;
  peer.SendBlock(bad, size);
  EXPECT_EQ(peer.Read(), nak);

  // A length beyond the block with a matching CRC: NAK, nothing read past the block.
  CmdRecord overlong = DataBlock("x", 0, &size);
  overlong.SetLen(4000);
  overlong.SetCrc(0);
  overlong.SetCrc(overlong.ComputeCrc(size));
  peer.SendBlock(overlong, size);
  EXPECT_EQ(peer.Read(), nak);

  // A block that stops arriving is dropped after its receive time; no answer.
  const CmdRecord cut = DataBlock(std::string(200, 'c'), 0, &size);
  peer.Send(RecToStr(cut, size).substr(0, 100));
  EXPECT_EQ(peer.Read(500ms), "");
  EXPECT_TRUE(Eventually([&] { return link->Statistics().timeoutcount == 1; }));

  // A good block after all this is taken.
  const CmdRecord good = DataBlock("good", 0, &size);
  peer.SendBlock(good, size);
  EXPECT_EQ(peer.Read(), ack);
  EXPECT_EQ(PeerData(), "good") << "nothing of the malformed blocks is handed on";
  EXPECT_EQ(link->Statistics().nakcount, 2);
  link->Disconnect();
}

TEST_F(LanLink, CancelEndsTheWaitsAndThePendingBlockIsNeverSentLater) {
  auto sim = Sim({"--silent"});
  LanTimings slow = FastLanTimings(1.0);
  slow.retryPause = 320ms;
  slow.disconnectWait = 1000ms;
  auto link = Link(sim->TcpPort(), slow);
  ASSERT_TRUE(link->Connect().IsOk());
  EXPECT_TRUE(link->PostIt(std::string(67, 'a')).IsOk());
  ASSERT_TRUE(sim->WaitForLine("unanswered"));

  orvex::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  const auto start = Clock::now();
  const Result done = link->WaitIdle(20s, stop.get_token());
  canceller.join();
  EXPECT_EQ(done.status, ResultStatus::Canceled);
  EXPECT_LT(Clock::now() - start, 3s);
  // A later send with a fresh token does not revive the link or the old block.
  EXPECT_EQ(link->PostIt("more").status, ResultStatus::Canceled);
  ASSERT_TRUE(Eventually([&] { return link->Status() == ArcIdle; }, 2s));
  const int sends = sim->CountLines("unanswered");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(sim->CountLines("unanswered"), sends) << sim->AllLines();
  EXPECT_EQ(link->Statistics().xmitcount, 1);
  link->Disconnect();
}

TEST_F(LanLink, DisconnectFromAnotherThreadEndsAPassBusyResending) {
  auto sim = Sim({"--silent"});
  LanTimings slow = FastLanTimings(0.25);
  slow.retryPause = 2000ms;  // a pass would sit in this pause for long
  auto link = Link(sim->TcpPort(), slow);
  ASSERT_TRUE(link->Connect().IsOk());
  EXPECT_TRUE(link->PostIt(std::string(10, 'z')).IsOk());
  ASSERT_TRUE(Eventually([&] { return link->Statistics().timeoutcount >= 1; }));
  const auto start = Clock::now();
  link->Disconnect();
  EXPECT_LT(Clock::now() - start, 1500ms);

  // A closed link does not reconnect by itself: its pending block is given up.
  // (Only the simulator's "connect" lines count, not its "disconnect" lines,
  // which may come late.)
  const auto connectLines = [&] {
    int n = 0;
    for (const std::string& l : sim->Lines()) n += l.rfind("connect 127.0.0.1", 0) == 0 ? 1 : 0;
    return n;
  };
  const int connects = connectLines();
  const Result after = link->WaitIdle(2s);
  EXPECT_EQ(after.status, ResultStatus::Failed);
  EXPECT_NE(after.message.find("closed"), std::string::npos) << after.message;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(connectLines(), connects) << sim->AllLines();
  EXPECT_FALSE(link->Connected());

  const auto destroyed = Clock::now();
  link.reset();  // the protocol thread is joined promptly as well
  EXPECT_LT(Clock::now() - destroyed, 300ms);
}

TEST_F(LanLink, UnreachablePortFailsToConnectWithAReason) {
  ScriptedPeer peer;
  const std::uint16_t port = peer.Port();
  peer.CloseListener();
  auto link = Link(port, FastLanTimings(0.25));
  const Result connected = link->Connect();
  EXPECT_FALSE(connected.IsOk());
  EXPECT_FALSE(connected.message.empty());
  EXPECT_FALSE(link->Connected());

  EXPECT_TRUE(link->SetAddress("127.0.0.1:2323").IsOk());
  EXPECT_EQ(link->Host(), "127.0.0.1");
  EXPECT_EQ(link->Port(), 2323);
  EXPECT_FALSE(link->SetAddress("127.0.0.1:0").IsOk());
  EXPECT_FALSE(link->SetAddress("").IsOk());
  EXPECT_EQ(link->Port(), 2323) << "a malformed address changes nothing";

  NetworkLink noHost(FastLanTimings(0.25));
  EXPECT_FALSE(noHost.Connect().IsOk());
  EXPECT_EQ(noHost.Port(), 23);
}

INSTANTIATE_TEST_SUITE_P(Wires, LanLinkWire, ::testing::Values(TestWire::Tcp, TestWire::Memory),
                         [](const ::testing::TestParamInfo<TestWire>& row) {
                           return row.param == TestWire::Tcp ? std::string("Tcp") : std::string("Memory");
                         });
