#pragma once
// One vertex of the artwork file and its fixed 96-byte little-endian record:
//
//   offset  size  field
//        0    16  anch   (two doubles: x, y)   anchor point of this vertex
//       16    16  left   incoming control point, next to anch
//       32    16  right  outgoing control point of the previous anchor
//       48    16  prev   previous anchor (start of the segment)
//       64     4  vnum   signed; 0 starts a new path (a move to anch)
//       68     4  color  stroke colour, low 24 bits significant
//       72     4  k, y, m, c  CMYK bytes, 0..100
//       76     4  iscymk signed; non-zero: the colour is given by the CMYK bytes
//       80    16  unused
//
// A record with vnum other than 0 is the cubic Bézier prev, right, left, anch.

#include <array>
#include <cstddef>
#include <cstdint>

#include "geometry/utils.h"

inline constexpr std::size_t kVertexRecordSize = 96;
using VertexRecordBytes = std::array<unsigned char, kVertexRecordSize>;

// One record in memory. The colour word carries an opaque alpha byte on top.
struct VertexRecord {
  ExtendedPoint anch{};
  ExtendedPoint left{};
  ExtendedPoint right{};
  ExtendedPoint prev{};
  std::int32_t vnum = 0;
  std::uint32_t color = 0;
  // The CMYK bytes, k in the lowest byte of the word cmyk() reads.
  std::uint8_t k = 0;
  std::uint8_t y = 0;
  std::uint8_t m = 0;
  std::uint8_t c = 0;
  std::int32_t iscymk = 0;

  // The four CMYK bytes as one signed 32-bit word.
  std::int32_t Cmyk() const;
};

// Fills a record from its file bytes: points widened to extended precision,
// 0xFF000000 added to the colour word (modulo 2^32), the rest copied as it stands.
VertexRecord DecodeVertexRecord(const unsigned char* bytes);

// The inverse of DecodeVertexRecord (points narrowed to double, the alpha
// byte taken off again); the unused tail is zero. For tools and tests that
// write vertex files.
VertexRecordBytes EncodeVertexRecord(const VertexRecord& record);
