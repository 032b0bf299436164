#pragma once
// Tcrc: table-driven CRC-16/ARC (polynomial 0x8005 reflected as 0xA001,
// initial value 0, no final XOR; "123456789" gives 0xBB3D). It checks the
// blocks of the network link. The table is built and checked once, when the
// process-wide calculator is first used.

#include <array>
#include <cstddef>
#include <cstdint>

class Tcrc {
 public:
  // Builds the table and runs the self-test: a wrong table shows
  // "crc of test string incorrect".
  Tcrc();

  // One update step of crc with byte b.
  std::uint16_t CalcCrc(std::uint16_t crc, std::uint8_t b) const {
    return static_cast<std::uint16_t>(crcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8));
  }
  // The CRC (initial value 0) of len bytes from p.
  std::uint16_t Compute(const void* p, std::size_t len) const;

  std::array<std::uint16_t, 256> crcTable{};
  std::uint32_t crctestvalue = 0;  // CRC of the self-test text

  // The self-test text and the CRC it must give.
  static constexpr const char* kTestText = "THE,QUICK,BROWN,FOX,0123456789";
  static constexpr std::uint32_t kTestValue = 47470;
};

// The process-wide calculator, created on first use.
Tcrc& Crc();
