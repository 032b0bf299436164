#include "geometry/path_data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Calls emit(point, t) for PointCount points along the curve; t starts at 0
// and the step 1 / (PointCount - 1) is accumulated after each point.
template <typename Emit>
void ForEachBezierPoint(const ExtendedBezier& bezier, int pointCount, Emit&& emit) {
  if (pointCount <= 0) return;
  long double ax, bx, cx, ay, by, cy;
  CalculateBezierCoefficients(bezier, ax, bx, cx, ay, by, cy);
  if (pointCount == 1) {
    emit(PointOnBezier(bezier[0], ax, bx, cx, ay, by, cy, 0.0L), 0.0L);
    return;
  }
  const long double step = 1.0L / static_cast<long double>(pointCount - 1);
  long double t = 0.0L;
  for (int i = 0; i < pointCount; ++i) {
    emit(PointOnBezier(bezier[0], ax, bx, cx, ay, by, cy, t), t);
    t += step;
  }
}

// Distance from p to the segment a-b.
long double DistanceToSegment(const ExtendedPoint& p, const ExtendedPoint& a, const ExtendedPoint& b) {
  const long double dx = b.x - a.x, dy = b.y - a.y;
  const long double length2 = dx * dx + dy * dy;
  long double u = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
  u = std::clamp(u, 0.0L, 1.0L);
  return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
}

// Measures how far the chords of one flattened curve stray from it: each
// chord against the curve's point half way along the chord's parameter
// interval, where a chord short enough to follow the curve's bend strays
// furthest (exactly so for a parabola, very nearly for a cubic's short
// piece). One more point on the curve per chord.
class ChordDeviation {
 public:
  explicit ChordDeviation(const ExtendedBezier& bezier) : start_(bezier[0]) {
    CalculateBezierCoefficients(bezier, ax_, bx_, cx_, ay_, by_, cy_);
  }

  // The next point of the chain, at parameter t.
  void Add(const ExtendedPoint& q, long double t) {
    if (hasPrevious_) {
      const ExtendedPoint middle = PointOnBezier(start_, ax_, bx_, cx_, ay_, by_, cy_, (previousT_ + t) / 2);
      const long double d = DistanceToSegment(middle, previous_, q);
      if (d > worst_) worst_ = d;  // NaN from malformed coordinates never counts
    }
    previous_ = q;
    previousT_ = t;
    hasPrevious_ = true;
  }

  long double Worst() const { return worst_; }

 private:
  ExtendedPoint start_;
  long double ax_, bx_, cx_, ay_, by_, cy_;
  ExtendedPoint previous_{};
  long double previousT_ = 0;
  bool hasPrevious_ = false;
  long double worst_ = 0;
};

// Narrowing that stays defined for extended values beyond the double range.
double NarrowToDouble(long double v) {
  if (v > DBL_MAX) return std::numeric_limits<double>::infinity();
  if (v < -DBL_MAX) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(v);
}

// Number of line segments for one curve: the distance from the first control
// point to the end point over the tolerance, rounded half to even, at least 2
// and never above kMaxFlattenSegments (also for infinite or NaN coordinates).
int SegmentCount(const ExtendedPoint& control1, const ExtendedPoint& end, long double tol) {
  const double dx = NarrowToDouble(control1.x) - NarrowToDouble(end.x);
  const double dy = NarrowToDouble(control1.y) - NarrowToDouble(end.y);
  const double quotient = std::sqrt(dx * dx + dy * dy) / NarrowToDouble(tol);
  if (std::isnan(quotient)) return 2;
  if (quotient >= kMaxFlattenSegments) return kMaxFlattenSegments;
  const int n = static_cast<int>(std::nearbyint(quotient));  // default rounding: ties to even
  return std::max(n, 2);
}

// Number of points that keeps every chord within tol of the curve: a
// cubic's second derivative is at most 6 L, L the longer second difference
// of its control points, and a chord over a parameter step h strays at most
// h^2 / 8 of that, so sqrt(3 L / (4 tol)) steps are enough. At least 2 and
// never above kMaxFlattenSegments.
int BoundedSegmentCount(const ExtendedBezier& b, long double tol) {
  const auto secondDifference = [](const ExtendedPoint& p0, const ExtendedPoint& p1,
                                   const ExtendedPoint& p2) {
    return std::hypot(NarrowToDouble(p0.x - 2 * p1.x + p2.x), NarrowToDouble(p0.y - 2 * p1.y + p2.y));
  };
  const double l = std::max(secondDifference(b[0], b[1], b[2]), secondDifference(b[1], b[2], b[3]));
  const double steps = std::ceil(std::sqrt(3 * l / (4 * NarrowToDouble(tol))));
  if (std::isnan(steps)) return 2;
  if (steps + 1 >= kMaxFlattenSegments) return kMaxFlattenSegments;
  return std::max(static_cast<int>(steps) + 1, 2);
}

// Narrowing that stays defined for values beyond the float range.
float NarrowToFloat(long double v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

}  // namespace

void ExtendedPathData::Append(PathPointKind kind, AlphaColor color, const ExtendedPoint& p) {
  pathData_.push_back(ExtendedPathPoint{kind, color, p});
  recalcBounds_ = true;
}

void ExtendedPathData::MoveTo(const ExtendedPoint& p, AlphaColor color) {
  Append(PathPointKind::MoveTo, color, p);
  startPoint_ = p;
}

void ExtendedPathData::LineTo(const ExtendedPoint& p, AlphaColor color) {
  Append(PathPointKind::LineTo, color, p);
}

void ExtendedPathData::CurveTo(const ExtendedPoint& controlPoint1, const ExtendedPoint& controlPoint2,
                               const ExtendedPoint& endPoint, AlphaColor color) {
  ++curveCount_;
  Append(PathPointKind::CurveTo, color, controlPoint1);
  Append(PathPointKind::CurveTo, color, controlPoint2);
  Append(PathPointKind::CurveTo, color, endPoint);
}

void ExtendedPathData::ScaleBy(long double factor) {
  for (std::size_t i = 0; i < pathData_.size(); ++i) {
    ExtendedPathPoint& p = pathData_[i];
    p.point.x *= factor;
    p.point.y *= factor;
  }
  startPoint_.x *= factor;
  startPoint_.y *= factor;
  recalcBounds_ = true;
}

void ExtendedPathData::ClosePath() {
  Append(PathPointKind::Close, 0, startPoint_);
}

void ExtendedPathData::Clear() {
  pathData_.clear();
  curveCount_ = 0;
  recalcBounds_ = true;
}

ExtendedPoint ExtendedPathData::LastPoint() const {
  return pathData_.empty() ? ExtendedPoint{} : pathData_.back().point;
}

ExtendedRect ExtendedPathData::GetBounds() {
  if (pathData_.empty()) return ExtendedRect{};
  if (!recalcBounds_) return bounds_;

  const ExtendedPoint& first = pathData_[0].point;
  ExtendedRect r{};
  r.left = r.right = first.x;
  r.top = r.bottom = first.y;
  for (std::size_t i = 0; i < pathData_.size(); ++i) {
    const ExtendedPathPoint& p = pathData_[i];
    if (p.kind == PathPointKind::Close) continue;
    if (p.point.x < r.left) r.left = p.point.x;
    if (p.point.x > r.right) r.right = p.point.x;
    if (p.point.y < r.top) r.top = p.point.y;
    if (p.point.y > r.bottom) r.bottom = p.point.y;
  }
  if (r.right - r.left == 0) r.right = r.left + 0.001L;
  if (r.bottom - r.top == 0) r.bottom = r.top + 0.001L;

  bounds_ = r;
  recalcBounds_ = false;
  return bounds_;
}

void ExtendedPathData::Flatten(float flatness) {
  if (pathData_.empty()) return;
  PathPointBlocks flattened;
  ExtendedPoint start = startPoint_;  // follows the moves, as if the points were added one by one
  VisitFlattened(flatness, [&](const ExtendedPathPoint& p) {
    flattened.push_back(p);
    if (p.kind == PathPointKind::MoveTo) start = p.point;
  });
  pathData_ = std::move(flattened);
  curveCount_ = 0;
  startPoint_ = start;
  recalcBounds_ = true;
}

long double ExtendedPathData::FlattenTolerance(float flatness, long double maxTolerance) {
  recalcBounds_ = true;
  const ExtendedRect b = GetBounds();
  long double tol = std::min((b.right - b.left) / 100.0L, (b.bottom - b.top) / 100.0L) * flatness;
  if (!(tol >= 0.05L)) tol = 0.05L;  // also catches a NaN from malformed coordinates
  return maxTolerance > 0 && maxTolerance < tol ? maxTolerance : tol;
}

void ExtendedPathData::VisitFlattened(float flatness,
                                      const std::function<void(const ExtendedPathPoint&)>& visit) {
  WalkFlattened(flatness, 0, false, visit, nullptr);
}

void ExtendedPathData::TakeFlattened(float flatness,
                                     const std::function<void(const ExtendedPathPoint&)>& visit,
                                     long double maxTolerance, long double* worstDeviation) {
  WalkFlattened(flatness, maxTolerance, true, visit, worstDeviation);
  Clear();
}

void ExtendedPathData::WalkFlattened(float flatness, long double maxTolerance, bool release,
                                     const std::function<void(const ExtendedPathPoint&)>& visit,
                                     long double* worstDeviation) {
  if (worstDeviation) *worstDeviation = 0;
  if (pathData_.empty()) return;
  const long double tol = FlattenTolerance(flatness, maxTolerance);
  const bool bounded = maxTolerance > 0;
  const PathPointBlocks& source = pathData_;
  ExtendedPoint current{};
  ExtendedPoint start = startPoint_;  // of the sub-path, for its Close point
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (release && i % PathPointBlocks::kBlockPoints == 0) pathData_.ReleaseBefore(i);
    const ExtendedPathPoint& p = source[i];
    switch (p.kind) {
      case PathPointKind::MoveTo:
        visit({PathPointKind::MoveTo, p.color, p.point});
        current = start = p.point;
        break;
      case PathPointKind::LineTo:
        visit({PathPointKind::LineTo, p.color, p.point});
        current = p.point;
        break;
      case PathPointKind::CurveTo: {
        // CurveTo only appends whole triples; an incomplete tail cannot occur.
        if (i + 2 >= source.size()) break;
        const ExtendedBezier bezier{current, source[i].point, source[i + 1].point, source[i + 2].point};
        const AlphaColor color = source[i + 2].color;
        i += 2;
        int points = SegmentCount(bezier[1], bezier[3], tol);
        if (bounded) points = std::max(points, BoundedSegmentCount(bezier, tol));
        if (worstDeviation) {
          ChordDeviation deviation(bezier);
          ForEachBezierPoint(bezier, points, [&](const ExtendedPoint& q, long double t) {
            visit({PathPointKind::LineTo, color, q});
            deviation.Add(q, t);
          });
          *worstDeviation = std::max(*worstDeviation, deviation.Worst());
        } else {
          ForEachBezierPoint(bezier, points, [&](const ExtendedPoint& q, long double) {
            visit({PathPointKind::LineTo, color, q});
          });
        }
        current = bezier[3];
        break;
      }
      case PathPointKind::Close:
        visit({PathPointKind::Close, 0, start});
        break;
    }
  }
}

// A move only places the pen. (No log line per move: a sign of ten thousand
// glyphs has over a hundred thousand moves, and a line each would cost seconds
// per redraw and rotate the useful diagnostics out of the log.)
int ExtendedPathData::Draw(DrawSurface& canvas) const {
  int skipped = 0;
  // The surface's stroke is always a solid brush; only its colour changes.
  PointF pen = PointFCnv(ExtendedPoint{});
  for (std::size_t i = 0; i < pathData_.size(); ++i) {
    const ExtendedPathPoint& p = pathData_[i];
    PointF q = PointFCnv(p.point);
    q.x += drawWindow.left;
    q.y += drawWindow.top;
    switch (p.kind) {
      case PathPointKind::MoveTo:
        pen = q;
        break;
      case PathPointKind::LineTo:
        canvas.SetStrokeColor(p.color);
        canvas.DrawLine(pen, q, 1.0f);
        pen = q;
        break;
      case PathPointKind::CurveTo:
        ++skipped;
        break;
      case PathPointKind::Close:
        break;
    }
  }
  return skipped;
}

void CalculateBezierCoefficients(const ExtendedBezier& bezier, long double& ax, long double& bx,
                                 long double& cx, long double& ay, long double& by, long double& cy) {
  cx = 3.0L * (bezier[1].x - bezier[0].x);
  bx = 3.0L * (bezier[2].x - bezier[1].x) - cx;
  ax = bezier[3].x - bezier[0].x - cx - bx;
  cy = 3.0L * (bezier[1].y - bezier[0].y);
  by = 3.0L * (bezier[2].y - bezier[1].y) - cy;
  ay = bezier[3].y - bezier[0].y - cy - by;
}

ExtendedPoint PointOnBezier(const ExtendedPoint& startPoint, long double ax, long double bx, long double cx,
                            long double ay, long double by, long double cy, long double t) {
  const long double t2 = t * t;
  const long double t3 = t2 * t;
  return ExtendedPoint{ax * t3 + bx * t2 + cx * t + startPoint.x, ay * t3 + by * t2 + cy * t + startPoint.y};
}

std::vector<ExtendedPoint> CreateBezier(const ExtendedBezier& bezier, int pointCount) {
  std::vector<ExtendedPoint> points;
  if (pointCount > 0) points.reserve(static_cast<std::size_t>(pointCount));
  ForEachBezierPoint(bezier, pointCount, [&](const ExtendedPoint& q, long double) { points.push_back(q); });
  return points;
}

PointF PointFCnv(const ExtendedPoint& p) {
  return PointF{NarrowToFloat(p.x), NarrowToFloat(p.y)};
}
