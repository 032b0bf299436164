/*
 * Builds vertex-file bytes for fixtures: each MoveTo, LineTo or CurveTo appends one record in the
 * job's colour. at_ holds the last anchor so the next segment starts from it, and vnum_ numbers
 * the vertices within a path from 0. Bytes encodes the records back to back.
 */
#include "support/vertex_job.h"

std::string VertexFileBytes(const std::vector<VertexRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kVertexRecordSize);
  for (const VertexRecord& r : records) {
    const VertexRecordBytes b = EncodeVertexRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

VertexJob& VertexJob::MoveTo(double x, double y) {
  VertexRecord r;
  r.anch = r.left = r.right = r.prev = {x, y};
  r.vnum = vnum_ = 0;
  r.color = color_;
  records_.push_back(r);
  at_ = r.anch;
  return *this;
}

VertexJob& VertexJob::LineTo(double x, double y) {
  VertexRecord r;
  r.prev = r.right = at_;
  r.left = r.anch = {x, y};
  r.vnum = ++vnum_;
  r.color = color_;
  records_.push_back(r);
  at_ = r.anch;
  return *this;
}

VertexJob& VertexJob::CurveTo(double x1, double y1, double x2, double y2, double x, double y) {
  VertexRecord r;
  r.prev = at_;
  r.right = {x1, y1};
  r.left = {x2, y2};
  r.anch = {x, y};
  r.vnum = ++vnum_;
  r.color = color_;
  records_.push_back(r);
  at_ = r.anch;
  return *this;
}

VertexJob& VertexJob::Circle(double cx, double cy, double r) {
  const double k = 0.5522847498 * r;  // control distance of a quarter circle
  MoveTo(cx + r, cy);
  CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  // The fourth curve ends back on the start (cx + r, cy) and closes the circle; for r = 10 at the
  // origin the anchors are (10,0), (0,10), (-10,0), (0,-10), (10,0), with vnum 0 to 4.
  return CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
}

VertexJob VertexRectangle(double w, double h, std::uint32_t color) {
  VertexJob job(color);
  // The last LineTo returns to the origin and closes the path, which gives five records numbered 0
  // to 4.
  job.MoveTo(0, 0).LineTo(w, 0).LineTo(w, h).LineTo(0, h).LineTo(0, 0);
  return job;
}
