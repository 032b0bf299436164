/*
 * Orders a job's paths so that closed loops nested inside others of the same colour come first.
 * Each loop gets a box and an area once; `OrderInsideFirst` counts for each loop how many
 * same-colour loops contain it (its depth), using the boxes and areas to rule out most pairs
 * before any point test. Then it sorts deeper paths ahead inside the list positions each colour
 * already holds. `LiesInside` and `EnclosesArea` are also usable on their own.
 */
#include "cutjob/inside_first.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

struct Box {
  long double minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Inclusive on every side, so a box equal to the other counts as within it.
  bool Within(const Box& o) const {
    return minX >= o.minX && maxX <= o.maxX && minY >= o.minY && maxY <= o.maxY;
  }
};

Box BoxOf(const CutPath& path) {
  // Needs at least one point; every caller passes only paths that `EnclosesArea` accepts, which
  // have three or more.
  Box box{path.points[0].x, path.points[0].y, path.points[0].x, path.points[0].y};
  for (const auto& p : path.points) {
    box.minX = std::min(box.minX, p.x);
    box.maxX = std::max(box.maxX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxY = std::max(box.maxY, p.y);
  }
  return box;
}

long double Area(const CutPath& path) {
  long double twice = 0;
  const auto& p = path.points;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    // The modulo adds the closing edge from the last point back to the first; a path that repeats
    // its first point adds a zero term. The unit square (0,0),(1,0),(1,1),(0,1) sums 0+1+1+0 = 2,
    // area 1; `fabs` makes the winding direction irrelevant.
    const auto& b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2;
}

enum class Where { Inside, Outside, OnBoundary };

// Even-odd ray test; the loop is taken as closed whether or not it repeats
// its first point.
Where Locate(const ExtendedPoint& q, const std::vector<ExtendedPoint>& loop) {
  bool inside = false;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const auto& a = loop[i];
    const auto& b = loop[j];
    const long double cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    // A zero cross product puts q on the line through a and b; the range checks keep it to the
    // segment itself.
    if (cross == 0 && q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) && q.y >= std::min(a.y, b.y) &&
        q.y <= std::max(a.y, b.y))
      return Where::OnBoundary;
    // The first test only passes when a and b lie on opposite sides of q's height, so the divisor
    // b.y - a.y is never zero.
    if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside ? Where::Inside : Where::Outside;
}

bool LiesInside(const CutPath& inner, const Box& innerBox, long double innerArea, const CutPath& outer,
                const Box& outerBox, long double outerArea) {
  // Requiring a strictly smaller area means two loops with equal areas never contain each other,
  // so depths cannot grow from a pair counting each other.
  if (!innerBox.Within(outerBox) || !(innerArea < outerArea)) return false;
  for (const auto& p : inner.points) {
    switch (Locate(p, outer.points)) {
      case Where::Inside:
        // The first vertex that is not on the boundary decides; a loop whose vertices all lie on
        // outer's boundary counts as not inside.
        return true;
      case Where::Outside:
        return false;
      case Where::OnBoundary:
        break;
    }
  }
  return false;
}

}  // namespace

bool EnclosesArea(const CutPath& path) {
  if (path.points.size() < 3) return false;
  const auto& a = path.points.front();
  const auto& b = path.points.back();
  return path.closed || (a.x == b.x && a.y == b.y);
}

bool LiesInside(const CutPath& inner, const CutPath& outer) {
  if (!EnclosesArea(inner) || !EnclosesArea(outer)) return false;
  return LiesInside(inner, BoxOf(inner), Area(inner), outer, BoxOf(outer), Area(outer));
}

void OrderInsideFirst(CutPaths& polygons) {
  // Loops sorted by their box's left edge: a loop's containers start at or
  // left of it, so each search stops at the first loop starting further right.
  struct Loop {
    std::size_t index;
    Box box;
    long double area;
  };
  std::vector<Loop> loops;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    if (EnclosesArea(*polygons[i])) loops.push_back({i, BoxOf(*polygons[i]), Area(*polygons[i])});
  }
  if (loops.size() < 2) return;
  std::stable_sort(loops.begin(), loops.end(),
                   [](const Loop& a, const Loop& b) { return a.box.minX < b.box.minX; });

  std::vector<int> depth(polygons.size(), 0);
  for (const Loop& inner : loops) {
    const CutPath& in = *polygons[inner.index];
    for (const Loop& outer : loops) {
      // A container's box must start at or left of the inner box, so with loops sorted by left
      // edge no later loop can contain this one.
      if (outer.box.minX > inner.box.minX) break;
      const CutPath& out = *polygons[outer.index];
      if (outer.index == inner.index || out.color != in.color) continue;
      if (LiesInside(in, inner.box, inner.area, out, outer.box, outer.area)) ++depth[inner.index];
    }
  }

  // Each colour's paths are sorted among the places that colour holds, so
  // the colour blocks of multiple-pen output stay as they were.
  std::vector<std::vector<std::size_t>> places(256);
  // One list of positions per colour value, in list order; a colour value must be below 256.
  for (std::size_t i = 0; i < polygons.size(); ++i) places[polygons[i]->color].push_back(i);
  CutPaths ordered(polygons.size());
  for (const auto& slots : places) {
    std::vector<std::size_t> paths = slots;
    std::stable_sort(paths.begin(), paths.end(),
                     [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
    // For example, colour 1 at positions 0, 2, 5 with depths 0, 1, 0 gives position 0 the path
    // from 2, position 2 the path from 0, and position 5 keeps its own.
    for (std::size_t k = 0; k < slots.size(); ++k) ordered[slots[k]] = std::move(polygons[paths[k]]);
  }
  polygons = std::move(ordered);
}
