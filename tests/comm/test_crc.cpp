// CRC-16/ARC of the network link.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/crc.h"

TEST(Crc, SelfTestAndStandardCheckValues) {
  Tcrc c;
  EXPECT_EQ(c.crctestvalue, 47470u);

  const std::string check = "123456789";
  EXPECT_EQ(c.crcbuffer(check.data(), check.size()), 0xBB3D);
  EXPECT_EQ(c.lastcrc, 0xBB3Du);
  EXPECT_EQ(c.crcbuffer("", 0), 0);
  EXPECT_EQ(c.Compute(check.data(), check.size()), 0xBB3D);
}

TEST(Crc, TableMatchesTheBitwiseReflectedPolynomial) {
  Tcrc c;
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1u) ? (v >> 1) ^ 0xA001u : v >> 1;
    ASSERT_EQ(c.crc_table[i], v) << "entry " << i;
  }
}

TEST(Crc, ParityCountsOnlyTheLowEightBits) {
  EXPECT_EQ(Tcrc::parity(0), 0);
  EXPECT_EQ(Tcrc::parity(1), 1);
  EXPECT_EQ(Tcrc::parity(0x03), 0);
  EXPECT_EQ(Tcrc::parity(0x80), 1);
  EXPECT_EQ(Tcrc::parity(0xFF), 0);
  EXPECT_EQ(Tcrc::parity(0x100), 0);
  EXPECT_EQ(Tcrc::parity(0x1FE), 1);
}

TEST(Crc, ProcessWideCalculatorIsOneObject) { EXPECT_EQ(&crc(), &crc()); }
