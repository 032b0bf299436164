/*
 * Converts between a vertex record and its 96 bytes in the file, byte by byte in little-endian
 * order, whatever the host's order. Points are stored as two IEEE doubles and held in memory as
 * ExtendedPoint. The colour word is stored without its alpha byte and gets one added on decode.
 */
#include "job/vertex_record.h"

#include <bit>

namespace {

// Added on decode and subtracted on encode, modulo 2^32, so the stored word round-trips unchanged.
constexpr std::uint32_t kOpaqueAlpha = 0xFF000000u;

// Little-endian field access that does not depend on the host's byte order.
std::uint32_t LoadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t LoadU64(const unsigned char* p) {
  // The low word comes first in the file.
  return static_cast<std::uint64_t>(LoadU32(p)) | static_cast<std::uint64_t>(LoadU32(p + 4)) << 32;
}

void StoreU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void StoreU64(unsigned char* p, std::uint64_t v) {
  StoreU32(p, static_cast<std::uint32_t>(v));
  StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

ExtendedPoint LoadPoint(const unsigned char* p) {
  // The bits of each stored word are reinterpreted as a double, and x is stored before y.
  return MakeExtendedPoint(
      DoublePoint{std::bit_cast<double>(LoadU64(p)), std::bit_cast<double>(LoadU64(p + 8))});
}

void StorePoint(unsigned char* p, const ExtendedPoint& point) {
  // Precision beyond a double is lost here, so a decode-encode round trip is exact but an encode
  // of computed extended values may not be.
  StoreU64(p, std::bit_cast<std::uint64_t>(static_cast<double>(point.x)));
  StoreU64(p + 8, std::bit_cast<std::uint64_t>(static_cast<double>(point.y)));
}

}  // namespace

std::int32_t VertexRecord::Cmyk() const {
  // k goes in the lowest byte and c in the highest. For example, c 1, m 2, y 3, k 4 gives
  // 0x01020304.
  const std::uint32_t word = static_cast<std::uint32_t>(k) | static_cast<std::uint32_t>(y) << 8 |
                             static_cast<std::uint32_t>(m) << 16 | static_cast<std::uint32_t>(c) << 24;
  // A c byte above 127 would make the word negative.
  return std::bit_cast<std::int32_t>(word);
}

VertexRecord DecodeVertexRecord(const unsigned char* bytes) {
  VertexRecord r;
  r.anch = LoadPoint(bytes + 0);
  r.left = LoadPoint(bytes + 16);
  r.right = LoadPoint(bytes + 32);
  r.prev = LoadPoint(bytes + 48);
  r.vnum = std::bit_cast<std::int32_t>(LoadU32(bytes + 64));
  r.color = LoadU32(bytes + 68) + kOpaqueAlpha;
  // The file stores the bytes in k, y, m, c order at offsets 72 to 75.
  r.k = bytes[72];
  r.y = bytes[73];
  r.m = bytes[74];
  r.c = bytes[75];
  r.iscymk = std::bit_cast<std::int32_t>(LoadU32(bytes + 76));
  return r;
}

VertexRecordBytes EncodeVertexRecord(const VertexRecord& record) {
  // Zero-initialised, so the unused bytes 80 to 95 stay zero.
  VertexRecordBytes bytes{};
  StorePoint(bytes.data() + 0, record.anch);
  StorePoint(bytes.data() + 16, record.left);
  StorePoint(bytes.data() + 32, record.right);
  StorePoint(bytes.data() + 48, record.prev);
  StoreU32(bytes.data() + 64, std::bit_cast<std::uint32_t>(record.vnum));
  // Takes off the alpha added on decode, so a decoded record writes back its original colour
  // bytes.
  StoreU32(bytes.data() + 68, record.color - kOpaqueAlpha);
  bytes[72] = record.k;
  bytes[73] = record.y;
  bytes[74] = record.m;
  bytes[75] = record.c;
  StoreU32(bytes.data() + 76, std::bit_cast<std::uint32_t>(record.iscymk));
  return bytes;
}
