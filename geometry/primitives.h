#pragma once
// Small geometric primitives shared by the polygon stages: the tolerant point
// comparison used to decide whether path ends meet, and the signed turn
// between two directions.

#include <cstdint>

#include "geometry/utils.h"

// Two vertices are the same when their pen colours are equal and they lie
// strictly less than Epsilon apart in x and in y. With Epsilon 0 (or less) no
// two points are ever the same, not even identical ones.
bool SamePoint(const ExtendedPoint& pnt1, const ExtendedPoint& pnt2, int epsilon, std::uint8_t color1,
               std::uint8_t color2);
// The same test on bare coordinates, without colours.
bool SamePoint(long double x1, long double y1, long double x2, long double y2, int epsilon);

// The signed turn from direction angle1 to direction angle2 (radians), brought
// into -pi .. pi; positive is counter-clockwise in a y-up frame.
long double AngleDif(long double angle1, long double angle2);
