/*
 * Implements the two polygon orders as three-way comparisons built on one generic less-than test,
 * each giving -1, 0 or 1.
 */
#include "geometry/polygon_order.h"

namespace {

template <typename T>
int Compare(const T& a, const T& b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

}  // namespace

int CompareColor(const CutPath& p, const CutPath& q) {
  return Compare(p.color, q.color);
}

int CompareMaxX(const CutPath& p, const CutPath& q) {
  if (int c = Compare(p.color, q.color)) return c;
  if (int c = Compare(p.minx, q.minx)) return c;
  // Colour and minx already agree here, so a polygon without vertices compares equal instead of
  // reading front() of an empty list.
  if (p.points.empty() || q.points.empty()) return 0;
  return Compare(p.points.front().y, q.points.front().y);
}
