#include "geometry/polygon_order.h"

namespace {

template <typename T>
int Compare(const T& a, const T& b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

}  // namespace

int comparecolor(const CutPath& P, const CutPath& Q) {
  return Compare(P.FColor, Q.FColor);
}

int comparemaxx(const CutPath& P, const CutPath& Q) {
  if (int c = Compare(P.FColor, Q.FColor)) return c;
  if (int c = Compare(P.FMinx, Q.FMinx)) return c;
  if (P.points.empty() || Q.points.empty()) return 0;
  return Compare(P.points.front().y, Q.points.front().y);
}
