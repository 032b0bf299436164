// The network link against cutters that misbehave: nothing they did not take
// may be reported delivered, and every send ends, failing by name.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "comm/lan/network_link.h"
#include "hostile_peer.h"
#include "lan_test_timing.h"
#include "settings/log.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Each case sets the peer's behavior, the job length and a text the failure message must contain.
struct HostileCase {
  const char* name;
  HostileKind kind;
  std::size_t jobBytes;
  const char* reason;  // a part of the failure's reason
};

// This lets the test framework print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const HostileCase& c) {
  return out << c.name;
}

class HostileCutter : public ::testing::TestWithParam<HostileCase> {
 protected:
  // The log file may not exist yet, and then the text is empty.
  std::string LogText() {
    try {
      return ReadWholeFile(log_.Current());
    } catch (const std::exception&) {
      return {};
    }
  }

  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "lan"};
  LogScope logScope_{log_};
};

}  // namespace

TEST_P(HostileCutter, SendFailsNamingTheBlockAndNothingCountsAsAcknowledgedThatWasNotAnswered) {
  const HostileCase& c = GetParam();
  // A small receive window for the peer that never reads.
  HostilePeer peer(c.kind, c.kind == HostileKind::PacedAcks ? 4096 : 0);
  LanTimings timings = FastLanTimings(0.25);
  // A short write time-out makes a peer that stops reading fail the send quickly.
  timings.writeTimeout = 400ms;
  auto link = std::make_unique<NetworkLink>(timings);
  link->SetHost("127.0.0.1");
  link->SetPort(peer.Port());
  const Result connected = link->Connect();
  ASSERT_TRUE(connected.IsOk()) << connected.message;

  const std::string job(c.jobBytes, 'j');
  const auto start = std::chrono::steady_clock::now();
  const Result posted = link->PostIt(job);
  // When PostIt already fails, that failure is the outcome and no wait follows.
  const Result done = posted.IsOk() ? link->WaitIdle(30s) : posted;
  const auto took = std::chrono::steady_clock::now() - start;
  const LanStatistics stats = link->Statistics();
  link->Disconnect(false);

  EXPECT_EQ(done.status, ResultStatus::Failed) << done.message;
  EXPECT_NE(done.message.find(c.reason), std::string::npos) << done.message;
  // The link must count fewer bytes as transmitted than the job holds.
  EXPECT_LT(stats.transmitbytes, static_cast<std::int32_t>(job.size()));
  EXPECT_LT(took, 20s) << "a send must end by itself";
  if (c.kind == HostileKind::BadBlocks) {
    EXPECT_NE(done.message.find("block #0"), std::string::npos) << done.message;
    // Block 0 goes out at least twice, resent after the peer's replies, and never more than once
    // plus kMaxRetries resends.
    EXPECT_LE(peer.TimesReceived(0), NetworkLink::kMaxRetries + 1);
    EXPECT_GE(peer.TimesReceived(0), 2);
  }
  if (c.kind == HostileKind::Garbage) {
    EXPECT_NE(LogText().find("skipped: neither an answer nor a block"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HostileCutter,
    ::testing::Values(HostileCase{"garbage", HostileKind::Garbage, 12000, "not sent"},
                      HostileCase{"early_acks", HostileKind::EarlyAcks, 12000, "can be trusted"},
                      HostileCase{"ack_flood", HostileKind::AckFlood, 12000, "can be trusted"},
                      HostileCase{"bad_blocks", HostileKind::BadBlocks, 12000,
                                  "blocks of its own instead of an answer 6 times"},
                      HostileCase{"never_reads", HostileKind::PacedAcks, 4000 * 2000, "not sent"}),
    [](const ::testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });
