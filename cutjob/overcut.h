#pragma once
// Overcut: lengthens both ends of a cut by half the overcut each, so that a
// closed cut overlaps itself and the piece weeds cleanly. Only the written
// points move; the stored polygon is left as it is.

#include <cstdint>
#include <vector>

#include "geometry/polygon.h"
#include "geometry/utils.h"

// Segments this short or shorter (plotter units) are not extended.
inline constexpr long double kOvercutMinSegment = 3;

// The first point of a cut from s toward n, moved back by overcut / 2 along
// the segment; s itself when |n - s| <= OVERCUT_MIN_SEGMENT.
ExtendedPoint OvercutStart(const ExtendedPoint& s, const ExtendedPoint& n, std::int32_t overcut);

// The last point of a cut arriving at e from c, pushed forward by overcut / 2;
// e itself when |e - c| <= OVERCUT_MIN_SEGMENT.
ExtendedPoint OvercutEnd(const ExtendedPoint& c, const ExtendedPoint& e, std::int32_t overcut);

// The points of polygon in cutting order (last to first when reverse is set),
// each minus offset (job coordinates), with the overcut applied to the first
// and last point when overcut is not 0. A one-point path gets no overcut; in
// a two-point path the end is extended from the moved start.
std::vector<ExtendedPoint> CutPoints(const CutPath& polygon, const ExtendedPoint& offset,
                                     std::int32_t overcut);
