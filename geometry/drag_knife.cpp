#include "geometry/drag_knife.h"

#include <cmath>

#include "geometry/primitives.h"

namespace {

// Points closer than this (plotter units) give no direction.
constexpr long double kSamePlace = 1e-9L;

ExtendedPoint Plus(const ExtendedPoint& p, const ExtendedPoint& d, long double k) {
  return {p.x + k * d.x, p.y + k * d.y};
}

long double Heading(const ExtendedPoint& d) {
  return std::atan2(d.y, d.x);
}

// The repeated points dropped: only places with a direction between them.
std::vector<ExtendedPoint> DistinctPoints(const std::vector<ExtendedPoint>& points) {
  std::vector<ExtendedPoint> distinct;
  distinct.reserve(points.size());
  for (const auto& p : points) {
    if (distinct.empty() || std::hypot(p.x - distinct.back().x, p.y - distinct.back().y) > kSamePlace)
      distinct.push_back(p);
  }
  return distinct;
}

ExtendedPoint Direction(const ExtendedPoint& from, const ExtendedPoint& to) {
  const long double length = std::hypot(to.x - from.x, to.y - from.y);
  return {(to.x - from.x) / length, (to.y - from.y) / length};
}

}  // namespace

DragKnifeCompensator::DragKnifeCompensator(long double offset, long double cornerAngleDegrees)
    : offset_(offset), cornerAngle_(cornerAngleDegrees * std::acos(-1.0L) / 180) {}

void DragKnifeCompensator::Swivel(std::vector<ExtendedPoint>& out, const ExtendedPoint& corner,
                                  const ExtendedPoint& from, const ExtendedPoint& to) const {
  const long double start = Heading(from);
  const long double turn = AngleDif(start, Heading(to));
  const ExtendedPoint mean{from.x + to.x, from.y + to.y};
  const long double meanLength = std::hypot(mean.x, mean.y);
  // A gentle corner: the holder takes the mean direction, which keeps smooth
  // curves smooth without a point per side. (A full reversal has no mean.)
  if (std::fabs(turn) <= cornerAngle_ && meanLength > kSamePlace) {
    out.back() = Plus(corner, {mean.x / meanLength, mean.y / meanLength}, offset_);
    return;
  }
  const int steps = static_cast<int>(std::ceil(std::fabs(turn) / kSwivelStep));
  for (int k = 1; k < steps; ++k) {
    const long double a = start + turn * k / steps;
    out.push_back({corner.x + offset_ * std::cos(a), corner.y + offset_ * std::sin(a)});
  }
  out.push_back(Plus(corner, to, offset_));
}

std::vector<ExtendedPoint> DragKnifeCompensator::Compensate(const std::vector<ExtendedPoint>& tipPath) {
  const std::vector<ExtendedPoint> d = DistinctPoints(tipPath);
  std::vector<ExtendedPoint> out;
  if (d.size() < 2) {
    for (const auto& p : tipPath) out.push_back(Plus(p, blade_, offset_));
    return out;
  }
  // Lower the blade where its tip lands on the start, then turn it into the
  // first segment.
  ExtendedPoint heading = Direction(d[0], d[1]);
  out.push_back(Plus(d[0], blade_, offset_));
  out.push_back(Plus(d[0], blade_, offset_));
  Swivel(out, d[0], blade_, heading);
  for (std::size_t i = 1; i + 1 < d.size(); ++i) {
    const ExtendedPoint next = Direction(d[i], d[i + 1]);
    out.push_back(Plus(d[i], heading, offset_));
    Swivel(out, d[i], heading, next);
    heading = next;
  }
  out.push_back(Plus(d.back(), heading, offset_));
  blade_ = heading;
  // The landing point was written twice so a gentle start swivel has a point
  // to replace; drop the copy when it is still a copy.
  if (out.size() > 1 && out[0].x == out[1].x && out[0].y == out[1].y) out.erase(out.begin());
  return out;
}
