#include "geometry/segment_crossing.h"

#include <algorithm>
#include <cmath>

#include "geometry/primitives.h"

namespace {

constexpr long double kBoxMargin = 1;  // rejection boxes are widened by this
constexpr long double kParallelEpsilon = 1e-5L;
constexpr int kVertexEpsilon = 8;         // a crossing this near a vertex is at the vertex
constexpr long double kInsideMargin = 8;  // a counted crossing lies within boxes widened by this

// Whether the ranges spanned by a1..a2 and by b1..b2, each widened by margin
// on both ends, are disjoint.
bool Disjoint(long double a1, long double a2, long double b1, long double b2, long double margin) {
  return std::min(a1, a2) - margin > std::max(b1, b2) + margin ||
         std::max(a1, a2) + margin < std::min(b1, b2) - margin;
}

bool Within(long double v, long double a1, long double a2, long double margin) {
  return std::min(a1, a2) - margin <= v && v <= std::max(a1, a2) + margin;
}

}  // namespace

void CalcSlope(Tcoord2& seg) {
  if (seg.x2 == seg.x1) seg.x1 += 0.5L;
  seg.a = (seg.y2 - seg.y1) / (seg.x2 - seg.x1);
  seg.b = seg.y2 - (seg.y2 - seg.y1) * seg.x2 / (seg.x2 - seg.x1);
}

int FindIsect(ExtendedPoint& inter, const Tcoord2& seg1, const ExtendedPoint& startpoint,
              const ExtendedPoint& endpoint, IntersectSet& polyplot) {
  const ExtendedPoint& s = startpoint;
  const ExtendedPoint& e = endpoint;
  if (Disjoint(s.x, e.x, seg1.x1, seg1.x2, kBoxMargin) || Disjoint(s.y, e.y, seg1.y1, seg1.y2, kBoxMargin))
    return 0;

  Tcoord2 edge;
  edge.x1 = s.x;
  edge.y1 = s.y;
  edge.x2 = e.x;
  edge.y2 = e.y;
  CalcSlope(edge);

  if (std::fabs(seg1.a - edge.a) < kParallelEpsilon) {
    if (std::fabs(edge.b - seg1.b) >= kParallelEpsilon) return 0;
    // The edge lies on the line: report its (possibly nudged) start.
    inter = {edge.x1, edge.y1};
    polyplot = (polyplot & IfLastendpoint) ? IntersectSet{0} : IntersectSet{IfNopreviouspoint};
    polyplot |= IfFirstendpoint | IfLastendpoint;
    return 2;
  }

  const long double x = (edge.b - seg1.b) / (seg1.a - edge.a);
  const long double y = seg1.a * x + seg1.b;
  inter = {x, y};

  if (polyplot & IfLastendpoint) {
    polyplot = 0;
    return 3;
  }
  if (!SamePoint(x, y, s.x, s.y, kVertexEpsilon)) {
    polyplot = IfNopreviouspoint | IfFirstendpoint;
    return 4;
  }
  if (SamePoint(x, y, e.x, e.y, kVertexEpsilon)) {
    polyplot = IfLastendpoint;
    return 6;
  }
  polyplot = 0;
  const bool inside = Within(x, s.x, e.x, kInsideMargin) && Within(x, seg1.x1, seg1.x2, kInsideMargin) &&
                      Within(y, s.y, e.y, kInsideMargin) && Within(y, seg1.y1, seg1.y2, kInsideMargin);
  return inside ? 1 : 0;
}
