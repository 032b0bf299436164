#include <gtest/gtest.h>

#include "comm/transfer_meter.h"

using namespace std::chrono_literals;

TEST(TransferMeter, CountsAcceptedBytesAndSaysRateAndTimeLeft) {
  const auto t0 = TransferMeter::TClock::time_point{};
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
