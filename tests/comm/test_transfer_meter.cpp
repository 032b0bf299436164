#include <gtest/gtest.h>

#include "comm/transfer_meter.h"

using namespace std::chrono_literals;

TEST(TransferMeter, CountsAcceptedBytesAndSaysRateAndTimeLeft) {
  const auto t0 = TransferMeter::Clock::time_point{};
  TransferMeter meter(512340, t0);
  EXPECT_EQ(meter.ProgressText(), "0% 0 of 512,340 bytes");  // nothing accepted: no rate, no guess
  meter.Update(128085, t0 + 1s);
  EXPECT_EQ(meter.ProgressText(), "25% 128,085 of 512,340 bytes, 128.1 kB/s, 3 s left");
  meter.Update(100, t0 + 2s);  // never goes back
  EXPECT_EQ(meter.Accepted(), 128085);
  meter.Update(600000, t0 + 4s);  // never beyond the total
  EXPECT_EQ(meter.Fraction(), 1.0);
  EXPECT_EQ(meter.ProgressText(), "100% 512,340 of 512,340 bytes, 128.1 kB/s, 0 s left");
  EXPECT_EQ(TransferMeter(0, t0).Fraction(), 1.0);
}

TEST(TransferMeter, TheClosingLine) {
  EXPECT_EQ(SentLine(512340, "lan127.0.0.1:2323", 3.94), "sent 512,340 bytes to lan127.0.0.1:2323 in 3.9 s");
  EXPECT_EQ(SentLine(12, "/dev/pts/3", 0), "sent 12 bytes to /dev/pts/3 in 0.0 s");
  EXPECT_EQ(GroupedNumber(1000000), "1,000,000");
  EXPECT_EQ(GroupedNumber(999), "999");
}

TEST(TransferMeter, APacedLineNeverPromisesMoreThanItsPace) {
  // The sample sign over a line paced in 4000-byte chunks with 3 s pauses:
  // the first chunk is taken at once, yet two chunks and their pauses remain.
  const auto t0 = TransferMeter::Clock::time_point{};
  TransferMeter paced(11738, t0);
  paced.SetPace({3840, 4000, 3});
  paced.Update(4000, t0 + 10ms);
  EXPECT_EQ(paced.ProgressText(), "34% 4,000 of 11,738 bytes, 400.0 kB/s, 6 s left");
  // With flow control the line's speed is the bound.
  TransferMeter flowing(38400, t0);
  flowing.SetPace({3840, 0, 0});
  flowing.Update(4000, t0 + 10ms);
  EXPECT_NEAR(*flowing.SecondsLeft(), 34400 / 3840.0, 1e-9);
  // A slower line than the pace: what was measured.
  flowing.Update(8000, t0 + 40s);
  EXPECT_NEAR(*flowing.SecondsLeft(), 30400 / 200.0, 1e-9);
}
