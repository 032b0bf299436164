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

void calc_slope(Tcoord2& seg) {
  if (seg.x2 == seg.x1) seg.x1 += 0.5L;
  seg.a = (seg.y2 - seg.y1) / (seg.x2 - seg.x1);
  seg.b = seg.y2 - (seg.y2 - seg.y1) * seg.x2 / (seg.x2 - seg.x1);
}

int findisect(TExtendedPoint& inter, const Tcoord2& seg1, const TExtendedPoint& startpoint,
              const TExtendedPoint& endpoint, TIntersectSet& polyplot) {
  const TExtendedPoint& S = startpoint;
  const TExtendedPoint& E = endpoint;
  if (Disjoint(S.x, E.x, seg1.x1, seg1.x2, kBoxMargin) || Disjoint(S.y, E.y, seg1.y1, seg1.y2, kBoxMargin))
    return 0;

  Tcoord2 edge;
  edge.x1 = S.x;
  edge.y1 = S.y;
  edge.x2 = E.x;
  edge.y2 = E.y;
  calc_slope(edge);

  if (std::fabs(seg1.a - edge.a) < kParallelEpsilon) {
    if (std::fabs(edge.b - seg1.b) >= kParallelEpsilon) return 0;
    // The edge lies on the line: report its (possibly nudged) start.
    inter = {edge.x1, edge.y1};
    polyplot = (polyplot & if_lastendpoint) ? TIntersectSet{0} : TIntersectSet{if_nopreviouspoint};
    polyplot |= if_firstendpoint | if_lastendpoint;
    return 2;
  }

  const long double x = (edge.b - seg1.b) / (seg1.a - edge.a);
  const long double y = seg1.a * x + seg1.b;
  inter = {x, y};

  if (polyplot & if_lastendpoint) {
    polyplot = 0;
    return 3;
  }
  if (!SamePoint(x, y, S.x, S.y, kVertexEpsilon)) {
    polyplot = if_nopreviouspoint | if_firstendpoint;
    return 4;
  }
  if (SamePoint(x, y, E.x, E.y, kVertexEpsilon)) {
    polyplot = if_lastendpoint;
    return 6;
  }
  polyplot = 0;
  const bool inside = Within(x, S.x, E.x, kInsideMargin) && Within(x, seg1.x1, seg1.x2, kInsideMargin) &&
                      Within(y, S.y, E.y, kInsideMargin) && Within(y, seg1.y1, seg1.y2, kInsideMargin);
  return inside ? 1 : 0;
}
