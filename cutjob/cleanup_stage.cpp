#include "cutjob/cleanup_stage.h"

#include "geometry/polygon_cleanup.h"
#include "geometry/polygon_join.h"

void Reassemble(TPolygons& polygons, const Tedev& dev) { Reassemble(polygons, int{dev.dmScale}); }

void ListCleanup(TPolygons& polygons, const Tedev& dev, int eps) {
  (void)eps;  // the thresholds are the fixed short-vector length and dmMinimumVector
  ListCleanup(polygons, dev.dmMinimumVector);
}

int JoinPaths(TPolygons& polygons, const Tedev& dev, int Epsilon) {
  return JoinPaths(polygons, Epsilon, dev.dmMinimumVector);
}
