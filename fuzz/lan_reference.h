#pragma once
// An independent reading of the network link's block rules, for the fuzz
// targets to check the link against: CRC-16/ARC bit by bit, and the verdict a
// receiver must give a gathered block.

#include <cstddef>
#include <cstdint>

// CRC-16/ARC (reflected polynomial 0xA001, initial 0) of a block, the crc
// field (bytes 6 and 7) counted as zero.
inline std::uint16_t ReferenceBlockCrc(const std::uint8_t* block, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= (i == 6 || i == 7) ? 0 : block[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// The block size announced by a first byte, 0 for a byte no block starts with.
inline int ReferenceBlockSize(std::uint8_t first) {
  switch (first) {
    case 0xF0:
      return 80;
    case 0xF3:
      return 256;
    case 0xF6:
      return 512;
    case 0xF9:
      return 1012;
    case 0xFC:
      return 2012;
    case 0xFF:
      return 4012;
    default:
      return 0;
  }
}

enum class ReferenceVerdict { Good, BadCrc, BadLength };

inline ReferenceVerdict ReferenceCheck(const std::uint8_t* block, std::size_t size) {
  const std::uint16_t stored = static_cast<std::uint16_t>(block[6] | (block[7] << 8));
  if (ReferenceBlockCrc(block, size) != stored) return ReferenceVerdict::BadCrc;
  const std::size_t len = static_cast<std::size_t>(block[4] | (block[5] << 8));
  return len > size - 12 ? ReferenceVerdict::BadLength : ReferenceVerdict::Good;
}
