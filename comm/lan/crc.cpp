/*
 * Builds the CRC table at construction, checks it against the self-test text, and serves one
 * shared instance through Crc().
 */
#include "comm/lan/crc.h"

#include <cstring>

#include "settings/log.h"

namespace {

// 1 when an odd number of the low 8 bits of value are set.
int Parity(std::uint32_t value) {
  value &= 0xFFu;
  value ^= value >> 4;
  value ^= value >> 2;
  // Folding the halves onto each other leaves the parity in bit 0: 0x03 gives 0 (even) and 0x07
  // gives 1.
  value ^= value >> 1;
  return static_cast<int>(value & 1u);
}

}  // namespace

Tcrc::Tcrc() {
  for (std::uint32_t i = 0; i < 256; ++i)
    crcTable[i] = static_cast<std::uint16_t>((Parity(i) ? 0xC001u : 0u) ^ (i << 6) ^ (i << 7));
  std::uint16_t c = 0;
  for (const char* p = kTestText; *p; ++p) c = CalcCrc(c, static_cast<std::uint8_t>(*p));
  crctestvalue = c;
  if (crctestvalue != kTestValue) Logout().AddToLog("crc of test string incorrect", true, true);
}

std::uint16_t Tcrc::Compute(const void* p, std::size_t len) const {
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  std::uint16_t c = 0;
  for (std::size_t i = 0; i < len; ++i) c = CalcCrc(c, bytes[i]);
  return c;
}

Tcrc& Crc() {
  // A function-local static is built once, on the first call, even when callers arrive
  // concurrently.
  static Tcrc calculator;
  return calculator;
}
