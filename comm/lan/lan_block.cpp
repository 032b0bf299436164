/*
 * Encodes and checks link blocks held in a fixed-size CmdRecord. A sender picks a size with
 * ChooseBlockSize and fills the record with BuildDataBlock. A receiver sizes an incoming block
 * from its first byte with BlockSizeForMagic and validates it with CheckBlock. Both ends compute
 * the CRC the same way: over the block's bytes, with the crc field fed as zeros.
 */
#include "comm/lan/lan_block.h"

#include <algorithm>
#include <cstring>

#include "comm/lan/crc.h"

LanBlockSize ChooseBlockSize(std::size_t remaining) {
  for (const LanBlockSize& s : kLanBlockSizes)
    if (static_cast<std::size_t>(s.Capacity()) > remaining) return s;
  return kLanBlockSizes.back();
}

int BlockSizeForMagic(std::uint8_t b) {
  if (b < kLanLowestMagic) return 0;
  // Each size owns its code and the two bytes below it.
  for (const LanBlockSize& s : kLanBlockSizes)
    if (b <= s.code) return s.size;
  return kLanBlockSizes.back().size;
}

bool IsBlockStartByte(std::uint8_t b) {
  return std::any_of(kLanBlockSizes.begin(), kLanBlockSizes.end(),
                     [b](const LanBlockSize& s) { return s.code == b; });
}

void CmdRecord::SetMagic(std::uint8_t m) {
  buffer[0] = m;
  buffer[1] = static_cast<std::uint8_t>(m - 1);
  buffer[2] = static_cast<std::uint8_t>(m - 2);
}

std::uint32_t CmdRecord::Addr() const {
  return static_cast<std::uint32_t>(buffer[8]) | (static_cast<std::uint32_t>(buffer[9]) << 8) |
         (static_cast<std::uint32_t>(buffer[10]) << 16) | (static_cast<std::uint32_t>(buffer[11]) << 24);
}

void CmdRecord::SetAddr(std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) buffer[8 + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
}

void CmdRecord::FillPattern(int offset) {
  for (int k = 0; k <= kLanMaxBlockSize; ++k)
    buffer[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k + offset) % 200);
}

std::uint16_t CmdRecord::ComputeCrc(int size) const {
  const auto n = static_cast<std::size_t>(std::clamp(size, 0, kCmdRecordSize));
  // The crc field counts as zero: feed the bytes around it and two zeros.
  const Tcrc& calc = ::Crc();
  std::uint16_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c = calc.CalcCrc(c, i == 6 || i == 7 ? 0 : buffer[i]);
  return c;
}

void BuildDataBlock(CmdRecord& rec, const LanBlockSize& size, std::uint32_t addr, const std::uint8_t* data,
                    std::size_t len) {
  len = std::min(len, static_cast<std::size_t>(size.Capacity()));
  // The pattern goes in first so the header writes and the data copy overwrite it, leaving fill
  // only after the data.
  rec.FillPattern(kOutgoingFill);
  rec.SetMagic(size.code);
  rec.SetCmd(P32Data);
  rec.SetAddr(addr);
  rec.SetLen(static_cast<std::uint16_t>(len));
  if (len > 0) std::memcpy(rec.Bufferc(), data, len);
  rec.SetCrc(0);
  rec.SetCrc(rec.ComputeCrc(size.size));
}

BlockCheck CheckBlock(const CmdRecord& rec, int size) {
  if (rec.ComputeCrc(size) != rec.Crc()) return BlockCheck::BcBadCrc;
  // This is checked after the CRC: an 80-byte block with len 69 has a good CRC yet exceeds its
  // 68-byte capacity.
  if (rec.Len() > size - kLanHeaderSize) return BlockCheck::BcBadLength;
  return BlockCheck::BcGood;
}

std::string RecToStr(const CmdRecord& rec, int n) {
  return std::string(rec.Bytes(), static_cast<std::size_t>(std::clamp(n, 0, kCmdRecordSize)));
}
