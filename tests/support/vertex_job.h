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
class VertexJob {
 public:
  explicit VertexJob(std::uint32_t color = kVertexBlack) : color_(color) {}

  VertexJob& MoveTo(double x, double y);
  VertexJob& LineTo(double x, double y);
  // A cubic Bézier from the last anchor through controls (x1, y1), (x2, y2).
  VertexJob& CurveTo(double x1, double y1, double x2, double y2, double x, double y);
  // A circle of four curves around (cx, cy), from its rightmost point.
  VertexJob& Circle(double cx, double cy, double r);
  std::string Bytes() const { return VertexFileBytes(records_); }

 private:
  std::uint32_t color_;
  std::vector<VertexRecord> records_;
  ExtendedPoint at_{};
  std::int32_t vnum_ = 0;
};

// A closed w by h rectangle from the origin, drawn as one path.
VertexJob VertexRectangle(double w, double h, std::uint32_t color = kVertexBlack);
