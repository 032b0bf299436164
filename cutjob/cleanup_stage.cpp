/*
 * Adapts the cutter settings record to the geometry clean-up calls, passing dmScale and
 * dmMinimumVector, with the caller's epsilon where it is used, to the overloads taking plain
 * numbers.
 */
#include "cutjob/cleanup_stage.h"

#include "geometry/polygon_cleanup.h"
#include "geometry/polygon_join.h"

void Reassemble(CutPaths& polygons, const CutterSettings& dev) {
  Reassemble(polygons, int{dev.dmScale});
}

void ListCleanup(CutPaths& polygons, const CutterSettings& dev, int eps) {
  (void)eps;  // the thresholds are the fixed short-vector length and dmMinimumVector
  ListCleanup(polygons, dev.dmMinimumVector);
}

int JoinPaths(CutPaths& polygons, const CutterSettings& dev, int epsilon) {
  return JoinPaths(polygons, epsilon, dev.dmMinimumVector);
}
