/*
 * Computes the points actually written for a cut: the stored points in cut order, shifted into job
 * coordinates. The first point is moved back along the first segment and the last point is pushed
 * on along the last segment.
 */
#include "cutjob/overcut.h"

#include <cmath>

namespace {

// origin moved by length along the direction from a to b.
ExtendedPoint MoveAlong(const ExtendedPoint& origin, const ExtendedPoint& a, const ExtendedPoint& b,
                        long double length) {
  const long double angle = std::atan2(b.y - a.y, b.x - a.x);
  return {origin.x + length * std::cos(angle), origin.y + length * std::sin(angle)};
}

long double SegmentLength(const ExtendedPoint& a, const ExtendedPoint& b) {
  const long double dx = b.x - a.x;
  const long double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

ExtendedPoint OvercutStart(const ExtendedPoint& s, const ExtendedPoint& n, std::int32_t overcut) {
  // The negated test also leaves s in place when the length is NaN. With s (0, 0), n (10, 0) and
  // overcut 4, the start becomes (-2, 0).
  if (!(SegmentLength(s, n) > kOvercutMinSegment)) return s;
  return MoveAlong(s, s, n, -static_cast<long double>(overcut) / 2);
}

ExtendedPoint OvercutEnd(const ExtendedPoint& c, const ExtendedPoint& e, std::int32_t overcut) {
  if (!(SegmentLength(c, e) > kOvercutMinSegment)) return e;
  // With c (0, 0), e (10, 0) and overcut 4, the end becomes (12, 0).
  return MoveAlong(e, c, e, static_cast<long double>(overcut) / 2);
}

std::vector<ExtendedPoint> CutPoints(const CutPath& polygon, const ExtendedPoint& offset,
                                     std::int32_t overcut) {
  std::vector<ExtendedPoint> points;
  points.reserve(polygon.points.size());
  // The offset is subtracted as each point is taken, so the overcut is worked out on the
  // job-coordinate points.
  auto add = [&](const ExtendedPoint& p) { points.push_back({p.x - offset.x, p.y - offset.y}); };
  if (polygon.reverse) {
    for (auto it = polygon.points.rbegin(); it != polygon.points.rend(); ++it) add(*it);
  } else {
    for (const auto& p : polygon.points) add(p);
  }
  if (overcut != 0 && points.size() >= 2) {
    points.front() = OvercutStart(points[0], points[1], overcut);
    // In a two-point cut this measures from the start just moved.
    points.back() = OvercutEnd(points[points.size() - 2], points.back(), overcut);
  }
  return points;
}
