#pragma once
// A check of drag-knife compensation: drags a simulated blade tip behind the
// holder path a command text makes the cutter take, and measures how far the
// tip strays from the outline that was meant to be cut.
//
// The tip hangs at the blade offset behind the holder's centre and is pulled
// along the line joining them (a tractrix): each small holder step moves the
// tip straight toward the holder until it is the offset away again.

#include <string_view>
#include <vector>

#include "geometry/utils.h"

using Stroke = std::vector<ExtendedPoint>;

// The pen-down strokes of a command text, in the order they are cut, in
// plotter units.
std::vector<Stroke> CutStrokes(std::string_view commandText);

// The tip's track for each holder stroke, sampled every step plotter units of
// holder travel. The blade starts pointing along +x (tip behind the holder)
// and keeps its direction from one stroke to the next, as a raised blade does.
std::vector<Stroke> DragTipAlong(const std::vector<Stroke>& holder, long double offset, long double step);

struct TipDeviation {
  long double max = 0;     // largest distance of a tip sample from the outline
  long double p95 = 0;     // 95th percentile of the same distances
  long double missed = 0;  // largest distance of an outline vertex from the tip's track
};

// Tip stroke k is compared with outline stroke k; both lists must be as long.
TipDeviation MeasureTipDeviation(const std::vector<Stroke>& tip, const std::vector<Stroke>& outline);
