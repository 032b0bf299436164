#pragma once
// Vertex-file bytes for fixtures, laid out the way the drawing program's
// export script writes them.

#include <cstdint>
#include <string>
#include <vector>

#include "job/vertex_record.h"

constexpr std::uint32_t kVertexBlack = 0xFF000000;

// The records encoded one after another, as a vertex file holds them.
std::string VertexFileBytes(const std::vector<VertexRecord>& records);

// Straight paths in one colour: MoveTo starts a path (vnum 0) with every
// control point on the anchor; LineTo carries the previous anchor as its
// outgoing control points, so the segment is straight.
class TVertexJob {
 public:
  explicit TVertexJob(std::uint32_t color = kVertexBlack) : color_(color) {}

  TVertexJob& MoveTo(double x, double y);
  TVertexJob& LineTo(double x, double y);
  // A cubic Bézier from the last anchor through controls (x1, y1), (x2, y2).
  TVertexJob& CurveTo(double x1, double y1, double x2, double y2, double x, double y);
  // A circle of four curves around (cx, cy), from its rightmost point.
  TVertexJob& Circle(double cx, double cy, double r);
  std::string Bytes() const { return VertexFileBytes(records_); }

 private:
  std::uint32_t color_;
  std::vector<VertexRecord> records_;
  TExtendedPoint at_{};
  std::int32_t vnum_ = 0;
};

// A closed w by h rectangle from the origin, drawn as one path.
TVertexJob VertexRectangle(double w, double h, std::uint32_t color = kVertexBlack);
