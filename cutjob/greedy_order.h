#pragma once
// The greedy sort methods (Closest Point, Distance, Distance No Color).
//
// Each position of the list, from the first to the last, receives the path
// nearest to where the previous cut ended: the path at the position is
// compared with every later one of its run, and whenever a later path is
// strictly nearer the two change places and the scan goes on with the nearer
// one. Those exchanges decide the order of the remaining paths, which in turn
// decides between paths that are exactly equally near at a later step.
// While no two paths are, each position simply receives the strictly nearest
// remaining path, found in a tree of the paths' boxes; from the first tie on,
// the run is ordered by the scan itself, made cheap by single-precision
// bounds checked a block of paths at a time. Either way only paths that the
// bounds cannot tell apart get the exact extended-precision distance.

#include "geometry/polygon.h"
#include "geometry/utils.h"

enum GreedyMetric {
  GmStartPoint,    // distance to the point where the cut starts
  GmClosestVertex  // closed loops: distance to the nearest vertex; open paths: to the start
};

// Orders polygons greedily from start. The scan from each position stays in
// its run: the maximal stretch of equal color when stopAtColor is set, else
// the whole list. With GM_ClosestVertex each chosen closed loop is rotated to
// start at its nearest vertex.
void GreedyOrder(CutPaths& polygons, const ExtendedPoint& start, GreedyMetric metric, bool stopAtColor);

// The distance from q to path p under metric, and the vertex that reaches it
// first (the start vertex's index for the start-point distance). Infinite for
// a path without points.
struct PathDistance {
  long double distance;
  int vertex;
};
PathDistance MeasurePathDistance(const CutPath& p, const ExtendedPoint& q, GreedyMetric metric);
