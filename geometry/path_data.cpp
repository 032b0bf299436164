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
void ForEachBezierPoint(const TExtendedBezier& Bezier, int PointCount, Emit&& emit) {
  if (PointCount <= 0) return;
  long double ax, bx, cx, ay, by, cy;
  CalculateBezierCoefficients(Bezier, ax, bx, cx, ay, by, cy);
  if (PointCount == 1) {
    emit(PointOnBezier(Bezier[0], ax, bx, cx, ay, by, cy, 0.0L), 0.0L);
    return;
  }
  const long double step = 1.0L / static_cast<long double>(PointCount - 1);
  long double t = 0.0L;
  for (int i = 0; i < PointCount; ++i) {
    emit(PointOnBezier(Bezier[0], ax, bx, cx, ay, by, cy, t), t);
    t += step;
  }
}

// Distance from p to the segment a-b.
long double DistanceToSegment(const TExtendedPoint& p, const TExtendedPoint& a, const TExtendedPoint& b) {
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
class TChordDeviation {
 public:
  explicit TChordDeviation(const TExtendedBezier& bezier) : start_(bezier[0]) {
    CalculateBezierCoefficients(bezier, ax_, bx_, cx_, ay_, by_, cy_);
  }

  // The next point of the chain, at parameter t.
  void Add(const TExtendedPoint& q, long double t) {
    if (hasPrevious_) {
      const TExtendedPoint middle = PointOnBezier(start_, ax_, bx_, cx_, ay_, by_, cy_, (previousT_ + t) / 2);
      const long double d = DistanceToSegment(middle, previous_, q);
      if (d > worst_) worst_ = d;  // NaN from malformed coordinates never counts
    }
    previous_ = q;
    previousT_ = t;
    hasPrevious_ = true;
  }

  long double Worst() const { return worst_; }

 private:
  TExtendedPoint start_;
  long double ax_, bx_, cx_, ay_, by_, cy_;
  TExtendedPoint previous_{};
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
int SegmentCount(const TExtendedPoint& control1, const TExtendedPoint& end, long double tol) {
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
int BoundedSegmentCount(const TExtendedBezier& b, long double tol) {
  const auto secondDifference = [](const TExtendedPoint& p0, const TExtendedPoint& p1,
                                   const TExtendedPoint& p2) {
    return std::hypot(NarrowToDouble(p0.x - 2 * p1.x + p2.x), NarrowToDouble(p0.y - 2 * p1.y + p2.y));
  };
  const double L = std::max(secondDifference(b[0], b[1], b[2]), secondDifference(b[1], b[2], b[3]));
  const double steps = std::ceil(std::sqrt(3 * L / (4 * NarrowToDouble(tol))));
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

void TExtendedPathData::Append(TPathPointKind kind, TAlphaColor color, const TExtendedPoint& P) {
  FPathData.push_back(TExtendedPathPoint{kind, color, P});
  FRecalcBounds = true;
}

void TExtendedPathData::MoveTo(const TExtendedPoint& P, TAlphaColor color) {
  Append(TPathPointKind::MoveTo, color, P);
  FStartPoint = P;
}

void TExtendedPathData::LineTo(const TExtendedPoint& P, TAlphaColor color) {
  Append(TPathPointKind::LineTo, color, P);
}

void TExtendedPathData::CurveTo(const TExtendedPoint& ControlPoint1, const TExtendedPoint& ControlPoint2,
                                const TExtendedPoint& EndPoint, TAlphaColor color) {
  ++FCurveCount;
  Append(TPathPointKind::CurveTo, color, ControlPoint1);
  Append(TPathPointKind::CurveTo, color, ControlPoint2);
  Append(TPathPointKind::CurveTo, color, EndPoint);
}

void TExtendedPathData::ScaleBy(long double factor) {
  for (std::size_t i = 0; i < FPathData.size(); ++i) {
    TExtendedPathPoint& p = FPathData[i];
    p.Point.x *= factor;
    p.Point.y *= factor;
  }
  FStartPoint.x *= factor;
  FStartPoint.y *= factor;
  FRecalcBounds = true;
}

void TExtendedPathData::ClosePath() {
  Append(TPathPointKind::Close, 0, FStartPoint);
}

void TExtendedPathData::Clear() {
  FPathData.clear();
  FCurveCount = 0;
  FRecalcBounds = true;
}

TExtendedPoint TExtendedPathData::LastPoint() const {
  return FPathData.empty() ? TExtendedPoint{} : FPathData.back().Point;
}

TExtendedRect TExtendedPathData::GetBounds() {
  if (FPathData.empty()) return TExtendedRect{};
  if (!FRecalcBounds) return FBounds;

  const TExtendedPoint& first = FPathData[0].Point;
  TExtendedRect r{};
  r.Left = r.Right = first.x;
  r.Top = r.Bottom = first.y;
  for (std::size_t i = 0; i < FPathData.size(); ++i) {
    const TExtendedPathPoint& p = FPathData[i];
    if (p.Kind == TPathPointKind::Close) continue;
    if (p.Point.x < r.Left) r.Left = p.Point.x;
    if (p.Point.x > r.Right) r.Right = p.Point.x;
    if (p.Point.y < r.Top) r.Top = p.Point.y;
    if (p.Point.y > r.Bottom) r.Bottom = p.Point.y;
  }
  if (r.Right - r.Left == 0) r.Right = r.Left + 0.001L;
  if (r.Bottom - r.Top == 0) r.Bottom = r.Top + 0.001L;

  FBounds = r;
  FRecalcBounds = false;
  return FBounds;
}

void TExtendedPathData::Flatten(float Flatness) {
  if (FPathData.empty()) return;
  TPathPointBlocks flattened;
  TExtendedPoint start = FStartPoint;  // follows the moves, as if the points were added one by one
  VisitFlattened(Flatness, [&](const TExtendedPathPoint& p) {
    flattened.push_back(p);
    if (p.Kind == TPathPointKind::MoveTo) start = p.Point;
  });
  FPathData = std::move(flattened);
  FCurveCount = 0;
  FStartPoint = start;
  FRecalcBounds = true;
}

long double TExtendedPathData::FlattenTolerance(float Flatness, long double MaxTolerance) {
  FRecalcBounds = true;
  const TExtendedRect b = GetBounds();
  long double tol = std::min((b.Right - b.Left) / 100.0L, (b.Bottom - b.Top) / 100.0L) * Flatness;
  if (!(tol >= 0.05L)) tol = 0.05L;  // also catches a NaN from malformed coordinates
  return MaxTolerance > 0 && MaxTolerance < tol ? MaxTolerance : tol;
}

void TExtendedPathData::VisitFlattened(float Flatness,
                                       const std::function<void(const TExtendedPathPoint&)>& visit) {
  WalkFlattened(Flatness, 0, false, visit, nullptr);
}

void TExtendedPathData::TakeFlattened(float Flatness,
                                      const std::function<void(const TExtendedPathPoint&)>& visit,
                                      long double MaxTolerance, long double* WorstDeviation) {
  WalkFlattened(Flatness, MaxTolerance, true, visit, WorstDeviation);
  Clear();
}

void TExtendedPathData::WalkFlattened(float Flatness, long double MaxTolerance, bool release,
                                      const std::function<void(const TExtendedPathPoint&)>& visit,
                                      long double* WorstDeviation) {
  if (WorstDeviation) *WorstDeviation = 0;
  if (FPathData.empty()) return;
  const long double tol = FlattenTolerance(Flatness, MaxTolerance);
  const bool bounded = MaxTolerance > 0;
  const TPathPointBlocks& source = FPathData;
  TExtendedPoint current{};
  TExtendedPoint start = FStartPoint;  // of the sub-path, for its Close point
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (release && i % TPathPointBlocks::kBlockPoints == 0) FPathData.release_before(i);
    const TExtendedPathPoint& p = source[i];
    switch (p.Kind) {
      case TPathPointKind::MoveTo:
        visit({TPathPointKind::MoveTo, p.color, p.Point});
        current = start = p.Point;
        break;
      case TPathPointKind::LineTo:
        visit({TPathPointKind::LineTo, p.color, p.Point});
        current = p.Point;
        break;
      case TPathPointKind::CurveTo: {
        // CurveTo only appends whole triples; an incomplete tail cannot occur.
        if (i + 2 >= source.size()) break;
        const TExtendedBezier bezier{current, source[i].Point, source[i + 1].Point, source[i + 2].Point};
        const TAlphaColor color = source[i + 2].color;
        i += 2;
        int points = SegmentCount(bezier[1], bezier[3], tol);
        if (bounded) points = std::max(points, BoundedSegmentCount(bezier, tol));
        if (WorstDeviation) {
          TChordDeviation deviation(bezier);
          ForEachBezierPoint(bezier, points, [&](const TExtendedPoint& q, long double t) {
            visit({TPathPointKind::LineTo, color, q});
            deviation.Add(q, t);
          });
          *WorstDeviation = std::max(*WorstDeviation, deviation.Worst());
        } else {
          ForEachBezierPoint(bezier, points, [&](const TExtendedPoint& q, long double) {
            visit({TPathPointKind::LineTo, color, q});
          });
        }
        current = bezier[3];
        break;
      }
      case TPathPointKind::Close:
        visit({TPathPointKind::Close, 0, start});
        break;
    }
  }
}

// A move only places the pen. (No log line per move: a sign of ten thousand
// glyphs has over a hundred thousand moves, and a line each would cost seconds
// per redraw and rotate the useful diagnostics out of the log.)
int TExtendedPathData::draw(TDrawSurface& canvas) const {
  int skipped = 0;
  // The surface's stroke is always a solid brush; only its colour changes.
  TPointF pen = pointfcnv(TExtendedPoint{});
  for (std::size_t i = 0; i < FPathData.size(); ++i) {
    const TExtendedPathPoint& p = FPathData[i];
    TPointF q = pointfcnv(p.Point);
    q.x += DrawWindow.Left;
    q.y += DrawWindow.Top;
    switch (p.Kind) {
      case TPathPointKind::MoveTo:
        pen = q;
        break;
      case TPathPointKind::LineTo:
        canvas.SetStrokeColor(p.color);
        canvas.DrawLine(pen, q, 1.0f);
        pen = q;
        break;
      case TPathPointKind::CurveTo:
        ++skipped;
        break;
      case TPathPointKind::Close:
        break;
    }
  }
  return skipped;
}

void CalculateBezierCoefficients(const TExtendedBezier& Bezier, long double& ax, long double& bx,
                                 long double& cx, long double& ay, long double& by, long double& cy) {
  cx = 3.0L * (Bezier[1].x - Bezier[0].x);
  bx = 3.0L * (Bezier[2].x - Bezier[1].x) - cx;
  ax = Bezier[3].x - Bezier[0].x - cx - bx;
  cy = 3.0L * (Bezier[1].y - Bezier[0].y);
  by = 3.0L * (Bezier[2].y - Bezier[1].y) - cy;
  ay = Bezier[3].y - Bezier[0].y - cy - by;
}

TExtendedPoint PointOnBezier(const TExtendedPoint& StartPoint, long double ax, long double bx, long double cx,
                             long double ay, long double by, long double cy, long double t) {
  const long double t2 = t * t;
  const long double t3 = t2 * t;
  return TExtendedPoint{ax * t3 + bx * t2 + cx * t + StartPoint.x, ay * t3 + by * t2 + cy * t + StartPoint.y};
}

std::vector<TExtendedPoint> CreateBezier(const TExtendedBezier& Bezier, int PointCount) {
  std::vector<TExtendedPoint> points;
  if (PointCount > 0) points.reserve(static_cast<std::size_t>(PointCount));
  ForEachBezierPoint(Bezier, PointCount, [&](const TExtendedPoint& q, long double) { points.push_back(q); });
  return points;
}

TPointF pointfcnv(const TExtendedPoint& P) {
  return TPointF{NarrowToFloat(P.x), NarrowToFloat(P.y)};
}
