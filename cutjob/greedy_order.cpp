#include "cutjob/greedy_order.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cutjob/nearest_path_index.h"
#include "cutjob/ordering.h"
#include "geometry/polygon_rotation.h"

namespace {

long double PointDistance(const TExtendedPoint& a, const TExtendedPoint& b) {
  const long double dx = a.x - b.x;
  const long double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Orders the run polygons[lo, hi) greedily from current, which it moves to
// the end of the run's last cut.
void OrderRun(TPolygons& polygons, std::size_t lo, std::size_t hi, TExtendedPoint& current, TGreedyMetric metric) {
  const int count = static_cast<int>(hi - lo);
  std::vector<const TPolygonList*> paths(count);
  std::vector<int> positions(count);
  std::vector<int> itemAt(count);  // list position - lo -> item
  for (int i = 0; i < count; ++i) {
    paths[i] = polygons[lo + i].get();
    positions[i] = i;
    itemAt[i] = i;
  }
  TNearestPathIndex index(paths, positions, metric);

  for (int b = 0; b < count; ++b) {
    int item = itemAt[b];
    TPathDistance best = PathDistance(*paths[item], current, metric);
    // Each strictly nearer path trades places with the one at b; the chain of
    // such trades is what a scan over the rest of the run would make.
    for (int nearer = index.FirstNearerThan(current, best.distance); nearer >= 0;
         nearer = index.FirstNearerThan(current, best.distance)) {
      const int c = positions[nearer];
      itemAt[b] = nearer;
      itemAt[c] = item;
      positions[nearer] = b;
      positions[item] = c;
      index.SetPosition(nearer, b);
      index.SetPosition(item, c);
      item = nearer;
      best = PathDistance(*paths[item], current, metric);
    }
    index.Remove(item);

    TPolygonList& chosen = *polygons[lo + item];
    if (metric == GM_ClosestVertex && chosen.closed && !chosen.points.empty())
      RotateClosedPoly(chosen, best.vertex);
    if (!chosen.points.empty()) current = CutEndPoint(chosen);
  }

  std::vector<std::unique_ptr<TPolygonList>> ordered(count);
  for (int i = 0; i < count; ++i) ordered[i] = std::move(polygons[lo + itemAt[i]]);
  for (int i = 0; i < count; ++i) polygons[lo + i] = std::move(ordered[i]);
}

}  // namespace

TPathDistance PathDistance(const TPolygonList& p, const TExtendedPoint& q, TGreedyMetric metric) {
  if (p.points.empty()) return {std::numeric_limits<long double>::infinity(), 0};
  if (metric == GM_ClosestVertex && p.closed) {
    TPathDistance best{PointDistance(q, p.points[0]), 0};
    for (std::size_t i = 1; i < p.points.size(); ++i) {
      const long double d = PointDistance(q, p.points[i]);
      if (d < best.distance) best = {d, static_cast<int>(i)};
    }
    return best;
  }
  const int start = p.FReverse ? static_cast<int>(p.points.size()) - 1 : 0;
  return {PointDistance(q, p.points[start]), start};
}

void GreedyOrder(TPolygons& polygons, const TExtendedPoint& start, TGreedyMetric metric, bool stopAtColor) {
  // Exchanges only ever happen inside a run, so the runs stay where they are
  // and can be ordered one after the other.
  TExtendedPoint current = start;
  std::size_t lo = 0;
  while (lo < polygons.size()) {
    std::size_t hi = lo + 1;
    if (stopAtColor) {
      while (hi < polygons.size() && polygons[hi]->FColor == polygons[lo]->FColor) ++hi;
    } else {
      hi = polygons.size();
    }
    OrderRun(polygons, lo, hi, current, metric);
    lo = hi;
  }
}
