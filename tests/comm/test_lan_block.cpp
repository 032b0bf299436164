// Encoding and checking of the network link's blocks, without sockets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/lan/crc.h"
#include "comm/lan/lan_block.h"

namespace {

// Packs text the way the sender does: one block after the other.
std::vector<CmdRecord> Pack(const std::string& text, std::vector<LanBlockSize>* sizes = nullptr) {
  // Text is split into consecutive blocks. Each block's size is chosen from the bytes still left
  // and filled up to that size's capacity, and block addresses count up from 0.
  std::vector<CmdRecord> blocks;
  std::size_t i = 0;
  std::uint32_t addr = 0;
  while (i < text.size()) {
    // For 4001 bytes the first pass picks the 4012-byte block and takes 4000 bytes; the single
    // byte left then picks the 80-byte block.
    const LanBlockSize size = ChooseBlockSize(text.size() - i);
    const std::size_t len = std::min<std::size_t>(text.size() - i, static_cast<std::size_t>(size.Capacity()));
    blocks.emplace_back();
    BuildDataBlock(blocks.back(), size, addr++, reinterpret_cast<const std::uint8_t*>(text.data() + i), len);
    if (sizes) sizes->push_back(size);
    i += len;
  }
  return blocks;
}

}  // namespace

TEST(LanBlock, SizeChoiceTakesTheNextLargerBlockWhenTheTextFillsACapacity) {
  struct Case {
    std::size_t remaining;
    int size;
  };
  // A remaining count that reaches the top of one row moves to the next size: 67 bytes take the
  // 80-byte block, 68 take the 256-byte one. Above 3999 bytes only the 4012-byte block is left, so
  // 4000 and 100000 both take it.
  for (const Case& c : std::vector<Case>{{1, 80},
                                         {67, 80},
                                         {68, 256},
                                         {243, 256},
                                         {244, 512},
                                         {499, 512},
                                         {500, 1012},
                                         {999, 1012},
                                         {1000, 2012},
                                         {1999, 2012},
                                         {2000, 4012},
                                         {3999, 4012},
                                         {4000, 4012},
                                         {100000, 4012}})
    EXPECT_EQ(ChooseBlockSize(c.remaining).size, c.size) << c.remaining << " bytes left";
}

TEST(LanBlock, TextsAtTheCapacityEdgesPackAsTheProtocolSays) {
  std::vector<LanBlockSize> sizes;
  // 67 bytes fit in one 80-byte block whose first three bytes are the size's marker.
  auto blocks = Pack(std::string(67, 'a'), &sizes);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(sizes[0].size, 80);
  EXPECT_EQ(blocks[0].Len(), 67);
  EXPECT_EQ(blocks[0].Magic(0), 0xF0);
  EXPECT_EQ(blocks[0].Magic(1), 0xEF);
  EXPECT_EQ(blocks[0].Magic(2), 0xEE);

  sizes.clear();
  // One byte more needs the 256-byte block, and the first marker byte changes with it.
  blocks = Pack(std::string(68, 'a'), &sizes);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(sizes[0].size, 256);
  EXPECT_EQ(blocks[0].Magic(0), 0xF3);

  sizes.clear();
  blocks = Pack(std::string(4000, 'a'), &sizes);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(sizes[0].size, 4012);
  EXPECT_EQ(blocks[0].Len(), 4000);

  sizes.clear();
  // 4001 bytes split into 4000 plus 1, in blocks addressed 0 and 1.
  blocks = Pack(std::string(4001, 'a'), &sizes);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(sizes[0].size, 4012);
  EXPECT_EQ(blocks[0].Len(), 4000);
  EXPECT_EQ(sizes[1].size, 80);
  EXPECT_EQ(blocks[1].Len(), 1);
  EXPECT_EQ(blocks[0].Addr(), 0u);
  EXPECT_EQ(blocks[1].Addr(), 1u);
}

TEST(LanBlock, WireLayoutIsLittleEndianWithFillPatternAndCrcOverTheWholeBlock) {
  CmdRecord rec;
  const std::string data = "PU0,0;";
  // Address 0x01020304 makes the byte order visible: its lowest byte 0x04 lands at offset 8 and
  // its highest 0x01 at offset 11.
  BuildDataBlock(rec, ChooseBlockSize(data.size()), 0x01020304u,
                 reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  EXPECT_EQ(rec.Cmd(), P32Data);
  // The 6-byte length sits at offset 4, with 0 in offset 5 above it.
  EXPECT_EQ(rec.buffer[4], data.size());
  EXPECT_EQ(rec.buffer[5], 0);
  EXPECT_EQ(rec.buffer[8], 0x04);
  EXPECT_EQ(rec.buffer[11], 0x01);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.Bufferc()), data.size()), data);
  // Every byte not used for header or data carries (j + 2) mod 200.
  for (int j = kLanHeaderSize + static_cast<int>(data.size()); j < 80; ++j)
    ASSERT_EQ(rec.buffer[static_cast<std::size_t>(j)], (j + 2) % 200) << "offset " << j;

  // The CRC is that of the whole 80 bytes with the crc field taken as zero.
  CmdRecord copy = rec;
  // Zeroing the CRC field on a copy reproduces the state in which the CRC was computed.
  copy.SetCrc(0);
  EXPECT_EQ(rec.Crc(), Crc().Compute(copy.buffer.data(), 80));
  EXPECT_EQ(CheckBlock(rec, 80), BlockCheck::BcGood);
}

TEST(LanBlock, ReceiverRejectsCorruptedAndOverlongBlocks) {
  CmdRecord rec;
  // 100 bytes are at most 243, so they take the 256-byte block.
  const std::string data(100, 'x');
  BuildDataBlock(rec, ChooseBlockSize(data.size()), 7, reinterpret_cast<const std::uint8_t*>(data.data()),
                 data.size());
  const int size = BlockSizeForMagic(rec.Magic(0));
  ASSERT_EQ(size, 256);

  CmdRecord flipped = rec;
  // Offset 200 is past the header and the 100 data bytes.
  flipped.buffer[200] ^= 0x01;  // a fill byte: the CRC covers the whole block
  EXPECT_EQ(CheckBlock(flipped, size), BlockCheck::BcBadCrc);

  // A len beyond the block with a CRC made to match must not be trusted.
  CmdRecord overlong = rec;
  overlong.SetLen(5000);
  overlong.SetCrc(0);
  // The CRC is made to match the bad length, so only the length check can catch it.
  overlong.SetCrc(overlong.ComputeCrc(size));
  EXPECT_EQ(CheckBlock(overlong, size), BlockCheck::BcBadLength);
}

TEST(LanBlock, ReceiverMapsEveryByteToABlockSizeByRange) {
  struct Case {
    int byte;
    int size;
    bool start;
  };
  // Bytes below 0xEE map to no size. In the rows shown, only the highest byte of each size's range
  // is a start byte, the same as the first marker byte written: 0xF0 for 80 and 0xF3 for 256.
  for (const Case& c : std::vector<Case>{{0x00, 0, false},
                                         {0x20, 0, false},
                                         {0xED, 0, false},
                                         {0xEE, 80, false},
                                         {0xF0, 80, true},
                                         {0xF1, 256, false},
                                         {0xF3, 256, true},
                                         {0xF6, 512, true},
                                         {0xF7, 1012, false},
                                         {0xF9, 1012, true},
                                         {0xFA, 2012, false},
                                         {0xFC, 2012, true},
                                         {0xFD, 4012, false},
                                         {0xFF, 4012, true}}) {
    EXPECT_EQ(BlockSizeForMagic(static_cast<std::uint8_t>(c.byte)), c.size) << std::hex << c.byte;
    EXPECT_EQ(IsBlockStartByte(static_cast<std::uint8_t>(c.byte)), c.start) << std::hex << c.byte;
  }
}
