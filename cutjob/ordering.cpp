/*
 * Decides which way each path is cut and the order the paths are cut in. SetLoopDirection only
 * marks paths as reversed; CutStartPoint and CutEndPoint then read that flag, so every later step
 * sees the cut ends rather than the stored ones. OrderPolygons maps the settings to one sort
 * method. It then either sorts stably by colour or by x, or hands the paths to GreedyOrder
 * starting from the job box's minimum corner, sorting by colour first when several pens are used.
 */
#include "cutjob/ordering.h"

#include <algorithm>
#include <cmath>

#include "cutjob/greedy_order.h"
#include "cutjob/tiling.h"
#include "geometry/parallel_halves.h"
#include "geometry/polygon_order.h"
#include "geometry/primitives.h"

namespace {

bool LoopRunsWrongWay(const CutPath& polygon, bool clockwise) {
  const auto& p = polygon.points;
  // A two-point line has no turn, so its x direction decides. Clockwise wants x not to fall,
  // counter-clockwise wants it to fall, and a vertical line counts as wrong for counter-clockwise,
  // so it is reversed.
  if (p.size() == 2) return clockwise ? p[1].x < p[0].x : p[1].x >= p[0].x;
  const long double turn = PathTurn(polygon);
  // A turn of exactly 0, such as three points on one line, is never reversed.
  return clockwise ? turn > 0 : turn < 0;
}

// Sets minx of every path to its smallest x (first point first); maxx stays.
void MeasureLeftmostX(CutPaths& polygons) {
  for (auto& polygon : polygons) {
    if (polygon->points.empty()) continue;
    long double minx = polygon->points[0].x;
    for (const auto& p : polygon->points) minx = std::min(minx, p.x);
    polygon->minx = minx;
  }
}

// Stable, so paths the order calls equal keep their drawing order and the
// same job always gives the same text.
template <typename Compare>
void StableSortBy(CutPaths& polygons, Compare compare) {
  std::stable_sort(polygons.begin(), polygons.end(),
                   [&](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

}  // namespace

SortMethod SortMethodOf(const CutterSettings& dev) {
  // The first matching flag wins, so DMF_SORTTILED overrides every other sort flag.
  if (dev.HasFlag(DMF_SORTTILED)) return SmTiled;
  if (dev.HasFlag(DMF_SORTCLOSEST)) return SmClosest;
  if (dev.HasFlag(DMF_SORTDISTANCE)) return SmDistance;
  if (dev.HasFlag(DMF_SORTDISTNOCOLOR)) return SmDistNoColor;
  if (dev.HasFlag(DMF_SORTINCX)) return SmIncX;
  return SmNone;
}

long double PathTurn(const CutPath& polygon) {
  const auto& p = polygon.points;
  long double turn = 0;
  if (p.size() < 3) return turn;
  auto heading = [&](std::size_t i) { return std::atan2(p[i + 1].y - p[i].y, p[i + 1].x - p[i].x); };
  long double previous = heading(0);
  // With n points there are n - 1 headings and n - 2 turns. For (0,0), (1,0), (1,1), (0,1) the
  // headings are 0, π/2 and π, which gives a sum of π.
  for (std::size_t i = 0; i + 2 < p.size(); ++i) {
    const long double next = heading(i + 1);
    turn += AngleDif(previous, next);
    previous = next;
  }
  return turn;
}

void SetLoopDirection(CutPaths& polygons, const CutterSettings& dev) {
  if (!dev.HasFlag(DMF_LOOPCW | DMF_LOOPCCW)) return;
  const bool clockwise = dev.HasFlag(DMF_LOOPCW);
  // Each path is judged and changed on its own, so the halves never touch the same path.
  ForEachHalf(polygons.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      CutPath& polygon = *polygons[i];
      if (polygon.points.size() < 2) continue;
      if (LoopRunsWrongWay(polygon, clockwise)) polygon.reverse = true;
    }
  });
}

const ExtendedPoint& CutStartPoint(const CutPath& polygon) {
  return polygon.reverse ? polygon.points.back() : polygon.points.front();
}

const ExtendedPoint& CutEndPoint(const CutPath& polygon) {
  return polygon.reverse ? polygon.points.front() : polygon.points.back();
}

void OrderPolygons(CutPaths& polygons, const JobBox& box, const CutterSettings& dev) {
  const bool multipen = dev.HasFlag(DMF_MULTIPEN);
  const ExtendedPoint corner{box.minX, box.minY};
  switch (SortMethodOf(dev)) {
    case SmTiled:
      MeasurePathExtents(polygons);
      StableSortBy(polygons, CompareMaxX);
      break;
    case SmClosest:
      if (multipen) StableSortBy(polygons, CompareColor);
      // The colour sort runs first so that GreedyOrder receives the paths already grouped by
      // colour.
      GreedyOrder(polygons, corner, GmClosestVertex, true);
      break;
    case SmDistance:
      if (multipen) StableSortBy(polygons, CompareColor);
      GreedyOrder(polygons, corner, GmStartPoint, true);
      break;
    case SmDistNoColor:
      GreedyOrder(polygons, corner, GmStartPoint, false);
      break;
    case SmIncX:
      MeasureLeftmostX(polygons);
      StableSortBy(polygons, CompareMaxX);
      break;
    case SmNone:
      if (multipen) StableSortBy(polygons, CompareColor);
      break;
  }
}
