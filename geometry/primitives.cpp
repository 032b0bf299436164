#include "geometry/primitives.h"

#include <cmath>
#include <numbers>

bool SamePoint(const TExtendedPoint& pnt1, const TExtendedPoint& pnt2, int Epsilon, std::uint8_t color1,
               std::uint8_t color2) {
  return color1 == color2 && SamePoint(pnt1.x, pnt1.y, pnt2.x, pnt2.y, Epsilon);
}

bool SamePoint(long double x1, long double y1, long double x2, long double y2, int Epsilon) {
  const long double eps = Epsilon;
  return std::fabs(x1 - x2) < eps && std::fabs(y1 - y2) < eps;
}

namespace {

// One correction by a full turn: enough for sums and differences of angles
// that are already within -pi .. pi, which is all the callers produce.
long double WrapOnce(long double angle) {
  constexpr long double pi = std::numbers::pi_v<long double>;
  if (angle > pi) return angle - 2 * pi;
  if (angle < -pi) return angle + 2 * pi;
  return angle;
}

}  // namespace

long double angle_dif(long double angle1, long double angle2) {
  const long double d = WrapOnce(angle2) - WrapOnce(angle1);
  return WrapOnce(WrapOnce(d));
}
