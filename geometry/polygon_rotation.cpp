#include "geometry/polygon_rotation.h"

#include <algorithm>
#include <vector>

void RotateBkd(CutPath& thispoly) {
  auto& pts = thispoly.points;
  if (pts.empty()) return;
  std::rotate(pts.begin(), pts.begin() + 1, pts.end());
  pts.back() = pts.front();
}

void RotateFwd(CutPath& thispoly) {
  auto& pts = thispoly.points;
  if (pts.empty()) return;
  std::rotate(pts.rbegin(), pts.rbegin() + 1, pts.rend());
  pts.front() = pts.back();
}

// k single backward steps on v[0..c-1] leave v[k..c-1] followed by
// v[1..k]; r forward steps leave v[c-1-r..c-2] followed by v[0..c-1-r]. Both
// are built here in one pass instead of k (or r) passes over the loop.
void RotateClosedPoly(CutPath& thispoly, int minidx) {
  auto& pts = thispoly.points;
  const long long c = static_cast<long long>(pts.size());
  const long long k = minidx;
  const long long r = c - 1 - k;
  std::vector<ExtendedPoint> rotated;
  if (r > k) {
    if (k <= 0) return;
    rotated.reserve(pts.size());
    rotated.insert(rotated.end(), pts.begin() + k, pts.end());
    rotated.insert(rotated.end(), pts.begin() + 1, pts.begin() + k + 1);
  } else {
    if (r <= 0) return;
    rotated.reserve(pts.size());
    rotated.insert(rotated.end(), pts.begin() + (c - 1 - r), pts.end() - 1);
    rotated.insert(rotated.end(), pts.begin(), pts.begin() + (c - r));
  }
  pts = std::move(rotated);
}
