// The cutter simulator itself: its switches, the discovery responder, serial
// mode and ending after a job.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "comm/serial.h"
#include "comm/telnet_socket.h"
#include "sim_process.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// A UDP socket of the test on loopback that queries the responder.
class TQuerier {
 public:
  TQuerier() {
    FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~TQuerier() { ::close(FFd); }
  TQuerier(const TQuerier&) = delete;
  TQuerier& operator=(const TQuerier&) = delete;

  void Send(const std::string& datagram, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::sendto(FFd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The datagrams that come back within limit, with their source ports.
  std::vector<std::pair<int, std::string>> Receive(std::chrono::milliseconds limit) {
    std::vector<std::pair<int, std::string>> got;
    pollfd p{FFd, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(limit.count())) > 0) {
      char buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(FFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) break;
      got.emplace_back(ntohs(from.sin_port), std::string(buf, static_cast<std::size_t>(n)));
      limit = 300ms;  // a second datagram follows at once if at all
    }
    return got;
  }

 private:
  int FFd = -1;
};

}  // namespace

TEST(CutterSim, HelpAndMalformedSwitches) {
  {
    TSimProcess sim({"--help"});
    EXPECT_EQ(sim.WaitExit(10s), 0);
    EXPECT_TRUE(sim.WaitForLine("--nak-block N"));
  }
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--port", "-1"},
                                             {"--port"},
                                             {"--bind", "localhost"},
                                             {"--bind", "1.2.3"},
                                             {"--nak-times", "0"},
                                             {"--reply", ""},
                                             {"--send-block", std::string(4001, 'x')},
                                             {"--frobnicate"}}) {
    TSimProcess sim(bad);
    EXPECT_EQ(sim.WaitExit(10s), 2) << bad[0];
    EXPECT_TRUE(sim.WaitForLine("orvex-cutter-sim: ")) << bad[0];
  }
}

TEST(CutterSim, AnswersOnlyTheExactQueryFromItsReplyPortToTheQuerier) {
  TSimProcess sim({"--port", "0", "--udp-port", "0", "--reply-port", "0", "--reply", "KOVA CUTTER 42",
                   "--file-notice"});
  ASSERT_TRUE(sim.WaitListening());
  ASSERT_GT(sim.UdpPort(), 0);
  TQuerier q;
  q.Send("KOVA GET", sim.UdpPort());
  const auto replies = q.Receive(3s);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], std::make_pair(sim.ReplyPort(), std::string("KOVA CUTTER 42")));
  EXPECT_EQ(replies[1], std::make_pair(sim.ReplyPort(), std::string("KOVA FILE")));

  for (const std::string& other : {std::string("kova get"), std::string("KOVA GET\n"), std::string("KOVA")}) {
    q.Send(other, sim.UdpPort());
    EXPECT_TRUE(q.Receive(300ms).empty()) << other;
  }
  EXPECT_EQ(sim.CountLines("udp ignored"), 3);
}

TEST(CutterSim, SerialModeRecordsWhatArrivesAndEndsAfterTheJob) {
  TTempDir dir;
  const std::string output = dir.file("serial.bin");
  TSimProcess sim({"--serial", "--output", output, "--exit-after-job", "--job-gap", "300"});
  ASSERT_TRUE(sim.WaitListening());
  ASSERT_FALSE(sim.SerialPath().empty());
  const int fd = ::open(sim.SerialPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string job = "IN;PU0,0;PD100,100;\x03";
  ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
  EXPECT_EQ(sim.WaitExit(10s), 0);
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(output), job);
}

TEST(CutterSim, NetworkModeEndsWhenTheClientHasDeliveredAJob) {
  TRecordingHost h;
  THostScope scope(h);
  TTempDir dir;
  const std::string output = dir.file("job.bin");
  TSimProcess sim({"--port", "0", "--no-udp", "--output", output, "--exit-after-job", "--job-gap", "300"});
  ASSERT_TRUE(sim.WaitListening());
  TSerial router("none", 38400, ParityNone, 8, StopBits_1, 20000, TH_Auto, false, "");
  TTelnetSocket link(&router);
  link.SetHost("127.0.0.1");
  link.SetPort(static_cast<std::uint16_t>(sim.TcpPort()));
  ASSERT_TRUE(link.Connect());
  const std::string job(10000, 'j');
  EXPECT_TRUE(link.PostIt(job).Delivered());
  EXPECT_TRUE(link.WaitIdle(10s).Delivered());
  EXPECT_FALSE(sim.WaitExit(500ms).has_value()) << "still connected: the job may go on";
  link.Disconnect();
  EXPECT_EQ(sim.WaitExit(10s), 0);
  EXPECT_EQ(ReadWholeFile(output), job);
}
