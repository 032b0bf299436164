#pragma once
// The crossing test between one polygon edge and a (nearly vertical) cutting
// line, used to find where paths may be split, and the segment-and-line record
// it works on.

#include <cstdint>

#include "geometry/utils.h"

// A segment and the line through it (y = a x + b).
struct Tcoord2 {
  long double x1 = 0, y1 = 0;  // start
  long double x2 = 0, y2 = 0;  // end
  long double a = 0;           // slope, set by CalcSlope
  long double b = 0;           // y at x = 0, set by CalcSlope
};

// State the crossing test carries from one edge of a polygon to the next; the
// caller empties it before testing the edges of each polygon.
enum IntersectFlags : std::uint8_t { IfLastendpoint = 1, IfFirstendpoint = 2, IfNopreviouspoint = 4 };
using IntersectSet = std::uint8_t;  // bit set of IntersectFlags

// Sets seg.a and seg.b. A vertical segment first gets its x1 moved by +0.5 (in
// the record itself), so the line is never exactly vertical.
void CalcSlope(Tcoord2& seg);

// Tests the edge from startpoint to endpoint against the line seg1 (a and b
// already set by CalcSlope); inter receives the crossing point. Results:
//   0 no crossing;
//   1 the line passes within 8 units of the edge's start (not of its end),
//     inside both boxes;
//   2 the edge lies on the line;
//   3 the edge starts where the previous edge's crossing ended;
//   4 the line crosses the edge's line away from its start vertex;
//   6 the crossing lies at both ends of a short edge.
int FindIsect(ExtendedPoint& inter, const Tcoord2& seg1, const ExtendedPoint& startpoint,
              const ExtendedPoint& endpoint, IntersectSet& polyplot);
