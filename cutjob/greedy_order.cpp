#include "cutjob/greedy_order.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "cutjob/approx_distances.h"
#include "cutjob/ordering.h"
#include "geometry/polygon_rotation.h"

namespace {

long double SquaredDistance(const ExtendedPoint& a, const ExtendedPoint& b) {
  const long double dx = a.x - b.x;
  const long double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The path now at its position is final: with the nearest-vertex distance a
// closed loop starts at its nearest vertex; the next cut starts where this
// one ends.
void Choose(CutPath& chosen, int vertex, ExtendedPoint& current, GreedyMetric metric) {
  if (chosen.points.empty()) return;
  if (metric == GmClosestVertex && chosen.closed) RotateClosedPoly(chosen, vertex);
  current = CutEndPoint(chosen);
}

// The scan as it is: every later path of the run measured exactly. Used when
// coordinates are beyond what the single-precision bounds can hold.
void OrderRunExactly(CutPaths& polygons, std::size_t lo, std::size_t hi, ExtendedPoint& current,
                     GreedyMetric metric) {
  for (std::size_t b = lo; b < hi; ++b) {
    PathDistance best = MeasurePathDistance(*polygons[b], current, metric);
    for (std::size_t c = b + 1; c < hi; ++c) {
      const PathDistance d = MeasurePathDistance(*polygons[c], current, metric);
      if (d.distance < best.distance) {
        std::swap(polygons[b], polygons[c]);
        best = d;
      }
    }
    Choose(*polygons[b], best.vertex, current, metric);
  }
}

// The same scan with each comparison decided in single precision where the
// bounds allow (see ApproxRun). The paths change places only in the arrays
// of the scan; the list takes the final order when the run is done.
void OrderRunWithBounds(CutPaths& polygons, std::size_t lo, std::size_t hi, ExtendedPoint& current,
                        GreedyMetric metric, ApproxRun& approx, const std::vector<CutPath*>& paths) {
  const int count = static_cast<int>(hi - lo);
  for (int b = 0; b < count; ++b) {
    approx.ScanStep(b, current);
    CutPath& chosen = *paths[static_cast<std::size_t>(approx.ItemAt(b))];
    const int vertex = metric == GmClosestVertex ? MeasurePathDistance(chosen, current, metric).vertex : 0;
    Choose(chosen, vertex, current, metric);
  }
  CutPaths run(std::make_move_iterator(polygons.begin() + static_cast<std::ptrdiff_t>(lo)),
               std::make_move_iterator(polygons.begin() + static_cast<std::ptrdiff_t>(hi)));
  for (int i = 0; i < count; ++i)
    polygons[lo + static_cast<std::size_t>(i)] = std::move(run[static_cast<std::size_t>(approx.ItemAt(i))]);
}

// Where the next cut starts once chosen has been chosen from vertex, without
// changing chosen.
ExtendedPoint EndAfterChoosing(const CutPath& chosen, int vertex, const ExtendedPoint& current,
                               GreedyMetric metric) {
  if (chosen.points.empty()) return current;
  if (metric != GmClosestVertex || !chosen.closed) return CutEndPoint(chosen);
  CutPath turned;
  turned.points = chosen.points;
  turned.reverse = chosen.reverse;
  RotateClosedPoly(turned, vertex);
  return CutEndPoint(turned);
}

// The scan leaves at each position the path strictly nearer than every later
// one whenever there is such a path, whatever order the later ones are in;
// their order only decides between paths that are exactly equally near. So
// as long as no two are, each position can take the nearest remaining path
// from a tree of the paths' boxes instead of scanning every later one, which
// costs about the logarithm of the run's length instead of the length. The
// order is worked out first and the paths are changed only once it is known;
// at the first tie this gives up and leaves everything as it was. A run with
// more than one path without points ends in a tie among them, so it is left
// to the scan at once.
bool OrderRunByNearest(CutPaths& polygons, std::size_t lo, std::size_t hi, ExtendedPoint& current,
                       GreedyMetric metric, ApproxRun& approx, const std::vector<CutPath*>& paths) {
  int emptyPath = -1;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!paths[i]->points.empty()) continue;
    if (emptyPath >= 0) return false;
    emptyPath = static_cast<int>(i);
  }
  approx.StartIndex();
  std::vector<int> order, vertices;
  order.reserve(paths.size());
  vertices.reserve(paths.size());
  ExtendedPoint at = current;
  for (std::size_t step = 0; step < paths.size(); ++step) {
    int item = approx.TakeUniqueNearest(at);
    if (item == ApproxRun::kTie) return false;
    if (item == ApproxRun::kNoneLeft) item = emptyPath;
    const CutPath& chosen = *paths[static_cast<std::size_t>(item)];
    const int vertex = metric == GmClosestVertex ? MeasurePathDistance(chosen, at, metric).vertex : 0;
    at = EndAfterChoosing(chosen, vertex, at, metric);
    order.push_back(item);
    vertices.push_back(vertex);
  }
  CutPaths run(std::make_move_iterator(polygons.begin() + static_cast<std::ptrdiff_t>(lo)),
               std::make_move_iterator(polygons.begin() + static_cast<std::ptrdiff_t>(hi)));
  for (std::size_t i = 0; i < order.size(); ++i) {
    polygons[lo + i] = std::move(run[static_cast<std::size_t>(order[i])]);
    Choose(*polygons[lo + i], vertices[i], current, metric);
  }
  return true;
}

// Orders the run polygons[lo, hi) greedily from current, which it moves to
// the end of the run's last cut.
void OrderRun(CutPaths& polygons, std::size_t lo, std::size_t hi, ExtendedPoint& current,
              GreedyMetric metric) {
  std::vector<CutPath*> paths;
  paths.reserve(hi - lo);
  for (std::size_t i = lo; i < hi; ++i) paths.push_back(polygons[i].get());
  ApproxRun approx(paths, metric, current);
  if (!approx.Active())
    OrderRunExactly(polygons, lo, hi, current, metric);
  else if (!OrderRunByNearest(polygons, lo, hi, current, metric, approx, paths))
    OrderRunWithBounds(polygons, lo, hi, current, metric, approx, paths);
}

}  // namespace

PathDistance MeasurePathDistance(const CutPath& p, const ExtendedPoint& q, GreedyMetric metric) {
  if (p.points.empty()) return {std::numeric_limits<long double>::infinity(), 0};
  if (metric == GmClosestVertex && p.closed) {
    // The square root is monotonic, so a vertex whose squared distance is not
    // smaller cannot be strictly nearer; only the others need the root.
    long double bestSquared = SquaredDistance(q, p.points[0]);
    PathDistance best{std::sqrt(bestSquared), 0};
    for (std::size_t i = 1; i < p.points.size(); ++i) {
      const long double squared = SquaredDistance(q, p.points[i]);
      if (!(squared < bestSquared)) continue;
      const long double d = std::sqrt(squared);
      if (d < best.distance) {
        best = {d, static_cast<int>(i)};
        bestSquared = squared;
      }
    }
    return best;
  }
  const int start = p.reverse ? static_cast<int>(p.points.size()) - 1 : 0;
  return {std::sqrt(SquaredDistance(q, p.points[start])), start};
}

void GreedyOrder(CutPaths& polygons, const ExtendedPoint& start, GreedyMetric metric, bool stopAtColor) {
  // Exchanges only ever happen inside a run, so the runs stay where they are
  // and can be ordered one after the other.
  ExtendedPoint current = start;
  std::size_t lo = 0;
  while (lo < polygons.size()) {
    std::size_t hi = lo + 1;
    if (stopAtColor) {
      while (hi < polygons.size() && polygons[hi]->color == polygons[lo]->color) ++hi;
    } else {
      hi = polygons.size();
    }
    OrderRun(polygons, lo, hi, current, metric);
    lo = hi;
  }
}
