// The cutter simulator itself: its switches, the discovery responder, serial
// mode and ending after a job.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/lan/network_link.h"
#include "comm/serial/serial.h"
#include "sim_process.h"
#include "support/loopback_udp.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// The datagrams that come back to socket within limit, with their source ports.
std::vector<std::pair<int, std::string>> Replies(const LoopbackUdp& socket, std::chrono::milliseconds limit) {
  // Each pair is (source port, datagram bytes); the loop ends at the first wait that times out, so
  // the caller's limit applies only to the first datagram.
  std::vector<std::pair<int, std::string>> got;
  std::string bytes;
  std::uint16_t from = 0;
  // Later waits are cut to 300 ms, so a missing second datagram costs that short wait rather than
  // the caller's full limit again.
  while (socket.Receive(bytes, from, limit)) {
    got.emplace_back(from, bytes);
    limit = 300ms;  // a second datagram follows at once if at all
  }
  return got;
}

}  // namespace

// --help must exit 0 and print its usage, found by the "--nak-block N" line. Each malformed set
// must exit 2 with a message prefixed by the program name: ports out of range, negative or without
// a value, a non-numeric delay, a bind address that is not four dotted numbers, zero NAK times, an
// empty reply, a send block one byte over the 4000 data bytes the largest block holds, and an
// unknown switch.
TEST(CutterSim, HelpAndMalformedSwitches) {
  {
    SimProcess sim({"--help"});
    EXPECT_EQ(sim.WaitExit(10s), 0);
    EXPECT_TRUE(sim.WaitForLine("--nak-block N"));
  }
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--port", "-1"},
                                             {"--port"},
                                             {"--port=70000"},
                                             {"--ack-delay", "soon"},
                                             {"--bind", "localhost"},
                                             {"--bind", "1.2.3"},
                                             {"--nak-times", "0"},
                                             {"--reply", ""},
                                             {"--send-block", std::string(4001, 'x')},
                                             {"--frobnicate"}}) {
    SimProcess sim(bad);
    // Streaming bad[0] names the offending switch in a failure message.
    EXPECT_EQ(sim.WaitExit(10s), 2) << bad[0];
    EXPECT_TRUE(sim.WaitForLine("orvex-cutter-sim: ")) << bad[0];
  }
}

// All three ports are asked as 0, so the simulator picks free ones. Only the exact bytes "KOVA
// GET" are answered, from the reply port to the querier's own socket. With --file-notice a second
// datagram, "KOVA FILE", follows the reply.
TEST(CutterSim, AnswersOnlyTheExactQueryFromItsReplyPortToTheQuerier) {
  SimProcess sim(
      {"--port", "0", "--udp-port", "0", "--reply-port", "0", "--reply", "KOVA CUTTER 42", "--file-notice"});
  ASSERT_TRUE(sim.WaitListening());
  // UdpPort reports the port actually bound, which must be nonzero since 0 was only a request.
  ASSERT_GT(sim.UdpPort(), 0);
  const auto udpPort = static_cast<std::uint16_t>(sim.UdpPort());
  LoopbackUdp q;
  q.SendTo(udpPort, "KOVA GET");
  const auto replies = Replies(q, 3s);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], std::make_pair(sim.ReplyPort(), std::string("KOVA CUTTER 42")));
  EXPECT_EQ(replies[1], std::make_pair(sim.ReplyPort(), std::string("KOVA FILE")));

  // A lower-case query, one with a trailing newline and a bare prefix must each get no reply.
  for (const std::string& other : {std::string("kova get"), std::string("KOVA GET\n"), std::string("KOVA")}) {
    q.SendTo(udpPort, other);
    EXPECT_TRUE(Replies(q, 300ms).empty()) << other;
  }
  // Each of the three ignored queries adds exactly one "udp ignored" line.
  EXPECT_EQ(sim.CountLines("udp ignored"), 3);
}

TEST(CutterSim, SerialModeRecordsWhatArrivesAndEndsAfterTheJob) {
  TempDir dir;
  const std::string output = dir.File("serial.bin");
  // The short job gap ends the job soon after the bytes stop, and --exit-after-job then makes the
  // simulator exit.
  SimProcess sim({"--serial", "--output", output, "--exit-after-job", "--job-gap", "300"});
  ASSERT_TRUE(sim.WaitListening());
  ASSERT_FALSE(sim.SerialPath().empty());
  // O_NOCTTY keeps the serial device from becoming the test process's controlling terminal.
  const int fd = ::open(sim.SerialPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string job = "IN;PU0,0;PD100,100;\x03";
  ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
  // The descriptor is still open when the simulator exits, so the exit comes from the pause after
  // the job and not from the line closing.
  EXPECT_EQ(sim.WaitExit(10s), 0);
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(output), job);
}

TEST(CutterSim, SerialModeWaitsOutThePacingPauseBeforeEndingTheJob) {
  // A paced serial job pauses 3 s (the sender's read time-out) after each
  // 4000-byte chunk; the default job gap must not end the job in that pause.
  TempDir dir;
  const std::string output = dir.File("serial.bin");
  SimProcess sim({"--serial", "--output", output, "--exit-after-job"});
  ASSERT_TRUE(sim.WaitListening());
  const int fd = ::open(sim.SerialPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string chunk(4000, 'c');
  ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  // WaitExit returns an empty optional while the process still runs; 3200 ms outlasts the 3 s
  // pause by 200 ms, so an exit here means the default gap is too short.
  EXPECT_FALSE(sim.WaitExit(3200ms).has_value()) << "ended inside the pacing pause";
  // After the pause, more bytes arrive and then silence, which must end the job.
  ASSERT_EQ(::write(fd, "end", 3), 3);
  EXPECT_EQ(sim.WaitExit(10s), 0);
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(output), chunk + "end");
}

TEST(CutterSim, AReservedPortWithoutRootSuggestsAnother) {
  // A non-root process cannot bind ports below 1024, so port 23 must fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root may listen on port 23";
  // --no-udp leaves the TCP bind as the only thing that can fail.
  SimProcess sim({"--port", "23", "--no-udp"});
  // Exit code 1 marks a bind failure, unlike the code 2 given for malformed switches.
  EXPECT_EQ(sim.WaitExit(10s), 1);
  EXPECT_TRUE(sim.WaitForLine("--port 2323"));
}

TEST(CutterSim, NetworkModeEndsWhenTheClientHasDeliveredAJob) {
  TempDir dir;
  const std::string output = dir.File("job.bin");
  // The "--port=0" form checks the joined switch syntax, which is valid here because 0 is in
  // range.
  SimProcess sim({"--port=0", "--no-udp", "--output", output, "--exit-after-job", "--job-gap=300"});
  ASSERT_TRUE(sim.WaitListening());
  NetworkLink link;
  link.SetHost("127.0.0.1");
  link.SetPort(static_cast<std::uint16_t>(sim.TcpPort()));
  ASSERT_TRUE(link.Connect().IsOk());
  const std::string job(10000, 'j');
  EXPECT_TRUE(link.PostIt(job).IsOk());
  EXPECT_TRUE(link.WaitIdle(10s).IsOk());
  // Even with a 300 ms job gap the simulator must stay up while the client is connected; only the
  // disconnect ends the job.
  EXPECT_FALSE(sim.WaitExit(500ms).has_value()) << "still connected: the job may go on";
  link.Disconnect();
  EXPECT_EQ(sim.WaitExit(10s), 0);
  EXPECT_EQ(ReadWholeFile(output), job);
}
