#include "geometry/primitives.h"

#include <cmath>
#include <numbers>

bool SamePoint(const ExtendedPoint& pnt1, const ExtendedPoint& pnt2, int epsilon, std::uint8_t color1,
               std::uint8_t color2) {
  return color1 == color2 && SamePoint(pnt1.x, pnt1.y, pnt2.x, pnt2.y, epsilon);
}

bool SamePoint(long double x1, long double y1, long double x2, long double y2, int epsilon) {
  const long double eps = epsilon;
  return std::fabs(x1 - x2) < eps && std::fabs(y1 - y2) < eps;
}

namespace {

// One correction by a full turn: enough for sums and differences of angles
// that are already within -pi .. pi, which is all the callers produce.
long double WrapOnce(long double angle) {
  constexpr long double kPi = std::numbers::pi_v<long double>;
  if (angle > kPi) return angle - 2 * kPi;
  if (angle < -kPi) return angle + 2 * kPi;
  return angle;
}

}  // namespace

long double AngleDif(long double angle1, long double angle2) {
  const long double d = WrapOnce(angle2) - WrapOnce(angle1);
  return WrapOnce(WrapOnce(d));
}
