// CRC-16/ARC of the network link.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/lan/crc.h"

TEST(Crc, SelfTestAndStandardCheckValues) {
  Tcrc c;
  EXPECT_EQ(c.crctestvalue, 47470u);

  const std::string check = "123456789";
  EXPECT_EQ(c.Compute(check.data(), check.size()), 0xBB3D);
  // Empty input gives 0, the initial value of CRC-16/ARC.
  EXPECT_EQ(c.Compute("", 0), 0);
}

TEST(Crc, TableMatchesTheBitwiseReflectedPolynomial) {
  Tcrc c;
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = i;
    // 0xA001 is the polynomial 0x8005 bit-reversed; each table entry is its index shifted through
    // 8 rounds of it.
    for (int bit = 0; bit < 8; ++bit) v = (v & 1u) ? (v >> 1) ^ 0xA001u : v >> 1;
    ASSERT_EQ(c.crcTable[i], v) << "entry " << i;
  }
}

TEST(Crc, ProcessWideCalculatorIsOneObject) {
  // Every call to Crc() must return the same object.
  EXPECT_EQ(&Crc(), &Crc());
}
