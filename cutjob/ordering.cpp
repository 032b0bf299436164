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
  if (p.size() == 2) return clockwise ? p[1].x < p[0].x : p[1].x >= p[0].x;
  const long double turn = PathTurn(polygon);
  return clockwise ? turn > 0 : turn < 0;
}

// Sets FMinx of every path to its smallest x (first point first); FMaxx stays.
void MeasureLeftmostX(CutPaths& polygons) {
  for (auto& polygon : polygons) {
    if (polygon->points.empty()) continue;
    long double minx = polygon->points[0].x;
    for (const auto& p : polygon->points) minx = std::min(minx, p.x);
    polygon->FMinx = minx;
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

TSortMethod SortMethodOf(const CutterSettings& dev) {
  if (dev.HasFlag(DMF_SORTTILED)) return SM_Tiled;
  if (dev.HasFlag(DMF_SORTCLOSEST)) return SM_Closest;
  if (dev.HasFlag(DMF_SORTDISTANCE)) return SM_Distance;
  if (dev.HasFlag(DMF_SORTDISTNOCOLOR)) return SM_DistNoColor;
  if (dev.HasFlag(DMF_SORTINCX)) return SM_IncX;
  return SM_None;
}

long double PathTurn(const CutPath& polygon) {
  const auto& p = polygon.points;
  long double turn = 0;
  if (p.size() < 3) return turn;
  auto heading = [&](std::size_t i) { return std::atan2(p[i + 1].y - p[i].y, p[i + 1].x - p[i].x); };
  long double previous = heading(0);
  for (std::size_t i = 0; i + 2 < p.size(); ++i) {
    const long double next = heading(i + 1);
    turn += angle_dif(previous, next);
    previous = next;
  }
  return turn;
}

void SetLoopDirection(CutPaths& polygons, const CutterSettings& dev) {
  if (!dev.HasFlag(DMF_LOOPCW | DMF_LOOPCCW)) return;
  const bool clockwise = dev.HasFlag(DMF_LOOPCW);
  ForEachHalf(polygons.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      CutPath& polygon = *polygons[i];
      if (polygon.points.size() < 2) continue;
      if (LoopRunsWrongWay(polygon, clockwise)) polygon.FReverse = true;
    }
  });
}

const TExtendedPoint& CutStartPoint(const CutPath& polygon) {
  return polygon.FReverse ? polygon.points.back() : polygon.points.front();
}

const TExtendedPoint& CutEndPoint(const CutPath& polygon) {
  return polygon.FReverse ? polygon.points.front() : polygon.points.back();
}

void OrderPolygons(CutPaths& polygons, const TJobBox& box, const CutterSettings& dev) {
  const bool multipen = dev.HasFlag(DMF_MULTIPEN);
  const TExtendedPoint corner{box.MinX, box.MinY};
  switch (SortMethodOf(dev)) {
    case SM_Tiled:
      MeasurePathExtents(polygons);
      StableSortBy(polygons, comparemaxx);
      break;
    case SM_Closest:
      if (multipen) StableSortBy(polygons, comparecolor);
      GreedyOrder(polygons, corner, GM_ClosestVertex, true);
      break;
    case SM_Distance:
      if (multipen) StableSortBy(polygons, comparecolor);
      GreedyOrder(polygons, corner, GM_StartPoint, true);
      break;
    case SM_DistNoColor:
      GreedyOrder(polygons, corner, GM_StartPoint, false);
      break;
    case SM_IncX:
      MeasureLeftmostX(polygons);
      StableSortBy(polygons, comparemaxx);
      break;
    case SM_None:
      if (multipen) StableSortBy(polygons, comparecolor);
      break;
  }
}
