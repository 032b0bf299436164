#include "geometry/polygon_cleanup.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "geometry/parallel_halves.h"
#include "geometry/primitives.h"

namespace {

// Whether the middle vertex B of A, B, C adds nothing to the cut.
bool IsRedundantVertex(const ExtendedPoint& aPoints, const ExtendedPoint& bPoints, const ExtendedPoint& c,
                       long double minimumVector) {
  const long double d1x = aPoints.x - bPoints.x, d1y = aPoints.y - bPoints.y;
  const long double d2x = bPoints.x - c.x, d2y = bPoints.y - c.y;
  const long double dax = aPoints.x - c.x, day = aPoints.y - c.y;
  const long double l1 = std::fabs(d1x) + std::fabs(d1y);
  const long double l2 = std::fabs(d2x) + std::fabs(d2y);
  const long double la = std::fabs(dax) + std::fabs(day);

  // Slopes in whichever form both segments allow; the start values differ so
  // that segments with no common form never count as collinear.
  long double m1 = 0, m2 = 1;
  if (d1x != 0 && d2x != 0) {
    m1 = d1y / d1x;
    m2 = d2y / d2x;
  } else if (d1y != 0 && d2y != 0) {
    m1 = d1x / d1y;
    m2 = d2x / d2y;
  }

  if (l1 < kCleanupShortVector && l2 < kCleanupShortVector) return true;
  if (l1 < minimumVector && la < minimumVector &&
      std::fabs(AngleDif(std::atan2(bPoints.y - aPoints.y, bPoints.x - aPoints.x),
                         std::atan2(c.y - bPoints.y, c.x - bPoints.x))) < kCleanupSmallTurn)
    return true;
  return std::fabs(m1 - m2) < kCleanupSlopeEpsilon;
}

// Walks the triples v[i], v[i+1], v[i+2] from i = 0, dropping the middle
// vertex where it is redundant and testing the same i again, while the
// polygon keeps more than three vertices. Kept vertices are streamed into a
// new list so a long polygon costs one pass, not one shift per removal.
void CleanupVertices(std::vector<ExtendedPoint>& pts, long double minimumVector) {
  const std::size_t n = pts.size();
  if (n <= 3) return;
  std::vector<ExtendedPoint> kept;
  kept.reserve(n);
  kept.push_back(pts[0]);
  ExtendedPoint middle = pts[1];
  std::size_t next = 2;  // index of C in pts
  while (next < n) {
    const std::size_t count = kept.size() + 1 + (n - next);
    if (count <= 3) break;
    const ExtendedPoint& c = pts[next];
    if (!IsRedundantVertex(kept.back(), middle, c, minimumVector)) kept.push_back(middle);
    middle = c;
    ++next;
  }
  kept.push_back(middle);
  kept.insert(kept.end(), pts.begin() + static_cast<std::ptrdiff_t>(next), pts.end());
  pts = std::move(kept);
}

// Appends src[first .. last) in reverse order (from last - 1 down to first).
void AppendReversed(std::vector<ExtendedPoint>& dst, const std::vector<ExtendedPoint>& src, std::size_t first,
                    std::size_t last) {
  for (std::size_t i = last; i > first; --i) dst.push_back(src[i - 1]);
}

// Tries to glue the neighbours a (earlier) and b. Returns the polygon that
// now stands where a stood and b is gone, or nullptr when they do not meet.
// When a is glued onto b, b is returned and a is freed.
std::unique_ptr<CutPath> GlueNeighbours(std::unique_ptr<CutPath>& a, std::unique_ptr<CutPath>& b,
                                        int& combCounter) {
  auto& aPoints = a->points;
  auto& bPoints = b->points;
  const std::uint8_t ca = a->color, cb = b->color;
  const int eps = kReassembleEpsilon;

  if (SamePoint(aPoints.back(), bPoints.front(), eps, ca, cb)) {
    aPoints.insert(aPoints.end(), bPoints.begin() + 1, bPoints.end());
    if (SamePoint(bPoints.back(), aPoints.front(), eps, ca, cb)) a->closed = true;
    return std::move(a);
  }
  if (SamePoint(aPoints.back(), bPoints.back(), eps, ca, cb)) {
    aPoints.reserve(aPoints.size() + bPoints.size() - 1);
    AppendReversed(aPoints, bPoints, 0, bPoints.size() - 1);
    if (SamePoint(aPoints.front(), bPoints.front(), eps, ca, cb)) a->closed = true;
    return std::move(a);
  }
  if (SamePoint(aPoints.front(), bPoints.front(), eps, ca, cb)) {
    auto comb = std::make_unique<CutPath>();
    comb->name = "comb" + std::to_string(combCounter++);
    comb->color = ca;
    comb->points.reserve(aPoints.size() + bPoints.size() - 1);
    AppendReversed(comb->points, bPoints, 1, bPoints.size());
    comb->points.insert(comb->points.end(), aPoints.begin(), aPoints.end());
    return comb;
  }
  if (SamePoint(aPoints.front(), bPoints.back(), eps, ca, cb)) {
    bPoints.insert(bPoints.end(), aPoints.begin() + 1, aPoints.end());
    return std::move(b);
  }
  return nullptr;
}

bool Gluable(const std::unique_ptr<CutPath>& p) {
  return p && !p->closed && !p->points.empty();
}

}  // namespace

void ListCleanup(CutPaths& polygons, int minimumVector) {
  std::erase_if(polygons, [](const std::unique_ptr<CutPath>& p) { return !p; });
  ForEachHalf(polygons.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) CleanupVertices(polygons[i]->points, minimumVector);
  });
  std::erase_if(polygons, [](const std::unique_ptr<CutPath>& p) { return p->points.size() < 2; });
}

void NeighbourGlue::Add(CutPaths& out, std::unique_ptr<CutPath> next) {
  if (!out.empty() && Gluable(out.back()) && Gluable(next)) {
    if (auto merged = GlueNeighbours(out.back(), next, combCounter_)) {
      out.back() = std::move(merged);
      return;
    }
  }
  out.push_back(std::move(next));
}

namespace {

int ClampedScalePercent(int scalePercent) {
  return std::clamp(scalePercent, 1, 1000);
}

}  // namespace

long double ScaleFactor(int scalePercent) {
  return ClampedScalePercent(scalePercent) / 100.0L;
}

void ScaleReassembled(CutPaths& polygons, int scalePercent) {
  const long double s = ClampedScalePercent(scalePercent);
  for (auto& p : polygons) {
    if (!p) continue;
    for (ExtendedPoint& v : p->points) {
      v.y = -v.y;
      v.x = s * v.x / 100;
      v.y = s * v.y / 100;
    }
  }
}

void Reassemble(CutPaths& polygons, int scalePercent) {
  if (polygons.empty()) return;
  // The walk over neighbour pairs (j, j + 1), streamed: out.back() is the
  // polygon at j, the one added next the polygon at j + 1. A merge keeps j,
  // so the merged polygon meets its new neighbour; otherwise j advances.
  CutPaths out;
  out.reserve(polygons.size());
  NeighbourGlue glue;
  for (auto& p : polygons) glue.Add(out, std::move(p));
  polygons = std::move(out);
  ScaleReassembled(polygons, scalePercent);
}
