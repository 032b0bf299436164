#pragma once
// Cut direction and cut order: decides which way each path is cut (loop
// control), the order of the paths (six sort methods) and, for the Closest
// Point method, where each closed loop starts. The aim is short pen-up travel
// and loops cut in one consistent sense.

#include "cutjob/cut_job_builder.h"
#include "geometry/polygon.h"
#include "settings/app_settings.h"

// The sort methods, in the precedence the flags have when several are set.
enum SortMethod { SmTiled, SmClosest, SmDistance, SmDistNoColor, SmIncX, SmNone };
SortMethod SortMethodOf(const CutterSettings& dev);

// The turn of a path: the sum of the signed turns between consecutive
// segments (the turn at the closing vertex of a loop not included). Positive
// is counter-clockwise in a y-up frame; 0 for fewer than three points.
long double PathTurn(const CutPath& polygon);

// Loop control: with DMF_LOOPCW or DMF_LOOPCCW, sets reverse on every path
// that runs the other way (two-point lines by their x direction, longer paths
// by PathTurn). Without either flag nothing changes.
void SetLoopDirection(CutPaths& polygons, const CutterSettings& dev);

// The start and end point of a path as it will be cut (reverse swaps them).
// The path must have points.
const ExtendedPoint& CutStartPoint(const CutPath& polygon);
const ExtendedPoint& CutEndPoint(const CutPath& polygon);

// Orders the paths by the sort method of dev. The greedy methods start at the
// job box's minimum corner; Closest Point also rotates each closed loop so
// that it starts at its vertex nearest to where the previous cut ended. Paths
// the colour and x-order sorts call equal keep their order.
void OrderPolygons(CutPaths& polygons, const JobBox& box, const CutterSettings& dev);
