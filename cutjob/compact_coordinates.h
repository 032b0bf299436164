#pragma once
// A pen-down line with every coordinate in whole plotter units: a cutter
// resolves nothing finer, and the text shrinks to about two fifths.
//
// Each point is rounded to the nearest unit on its own and every relative
// step is the difference of two rounded points, so the rounding error never
// adds up along a path: after any number of steps the pen stands exactly at
// the rounded point. A step that rounds to nothing is left out.

#include <string>
#include <vector>

#include "geometry/utils.h"

// "PAPU" start "PDPR", relative steps "dx,dy ", "PA" end ";" for points in job
// coordinates. A path of one point, or one that lies within a single unit,
// gives the pen-down line alone; no points give an empty line.
std::string CompactPointsLine(const std::vector<ExtendedPoint>& points);

// A coordinate as a whole number of plotter units (halves away from zero).
long double CompactCoordinate(long double value);
