/*
 * Unit tests for ExtendedPathData, a list of points each tagged MoveTo, LineTo, CurveTo or Close
 * with a colour, and for the free Bezier helpers it uses. The tests build paths by appending, then
 * check the cached bounds, the replacement of each three-point CurveTo run by LineTo chords
 * through Flatten or TakeFlattened, and drawing onto a DrawSurface. The flattening tolerance comes
 * from the path's bounds and the flatness argument, optionally lowered by a cap, and the chord
 * count from the curve's control points. Draw offsets points by drawWindow and skips curve points,
 * so a curve only appears as lines once it has been flattened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/path_data.h"

namespace {

// Shorthand for building an ExtendedPoint from two long doubles in the test tables.
ExtendedPoint P(long double x, long double y) {
  return ExtendedPoint{x, y};
}

// Each side is narrowed to double and compared with EXPECT_DOUBLE_EQ, which allows four ulps, so a
// bound such as 5 + 0.001 computed in long double still matches the literal 5.001L.
void ExpectRect(const ExtendedRect& r, long double l, long double t, long double rr, long double b) {
  EXPECT_DOUBLE_EQ(static_cast<double>(r.left), static_cast<double>(l));
  EXPECT_DOUBLE_EQ(static_cast<double>(r.top), static_cast<double>(t));
  EXPECT_DOUBLE_EQ(static_cast<double>(r.right), static_cast<double>(rr));
  EXPECT_DOUBLE_EQ(static_cast<double>(r.bottom), static_cast<double>(b));
}

// Lists the kind of every point in order, so a whole path's structure compares in one EXPECT_EQ.
std::vector<PathPointKind> Kinds(const ExtendedPathData& path) {
  std::vector<PathPointKind> kinds;
  for (std::size_t i = 0; i < path.Count(); ++i) kinds.push_back(path.GetPoint(i).kind);
  return kinds;
}

// Counts the points of one kind; used after flattening to check that no CurveTo remains.
std::size_t CountKind(const ExtendedPathData& path, PathPointKind kind) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < path.Count(); ++i) n += path.GetPoint(i).kind == kind ? 1 : 0;
  return n;
}

// A path whose bounds are 0..side in both axes (two far moves) plus one curve
// from (0, 0), so the flattening tolerance is side / 100 * flatness.
ExtendedPathData CurveInSquare(long double side, const ExtendedPoint& c1, const ExtendedPoint& c2,
                               const ExtendedPoint& end) {
  ExtendedPathData path;
  // This MoveTo only stretches the bounds to side x side; the next one starts the sub-path the
  // curve belongs to. Colours 1, 2 and 3 show which point a flattened chord takes its colour from.
  path.MoveTo(P(side, side), 1);
  path.MoveTo(P(0, 0), 2);
  path.CurveTo(c1, c2, end, 3);
  return path;
}

// One recorded DrawLine call, with the stroke colour that was current when it was made.
struct Line {
  PointF from, to;
  AlphaColor color;
  float opacity;
};

// DrawSurface that records each line instead of painting it; fills are ignored since these tests
// only look at lines.
class RecordingSurface : public DrawSurface {
 public:
  void SetStrokeColor(AlphaColor color) override { stroke = color; }
  void SetFillColor(AlphaColor color) override { fill = color; }
  void DrawLine(const PointF& from, const PointF& to, float opacity) override {
    // The colour is taken from the last SetStrokeColor, so the order of calls inside Draw shows up
    // in the recorded colours.
    lines.push_back({from, to, stroke, opacity});
  }
  void FillRect(const RectF&, float, float) override {}

  AlphaColor stroke = 0, fill = 0;
  std::vector<Line> lines;
};

// Draws on a recording surface.
class PathDataDraw : public ::testing::Test {
 protected:
  RecordingSurface surface_;
};

}  // namespace

TEST(PathData, AppendsPointsWithKindsColoursAndSubPathStart) {
  ExtendedPathData path;
  EXPECT_EQ(path.Count(), 0u);
  EXPECT_EQ(path.LastPoint().x, 0);
  EXPECT_EQ(path.LastPoint().y, 0);

  path.MoveTo(P(1, 2), 0xFF0000FF);
  path.LineTo(P(3, 4), 0xFF00FF00);
  // A curve appends three CurveTo points, control1, control2 and end, all with its colour, so the
  // closed path holds six points.
  path.CurveTo(P(5, 6), P(7, 8), P(9, 10), 0xFFFF0000);
  path.ClosePath();

  using K = PathPointKind;
  EXPECT_EQ(Kinds(path),
            (std::vector<K>{K::MoveTo, K::LineTo, K::CurveTo, K::CurveTo, K::CurveTo, K::Close}));
  EXPECT_EQ(path.GetPoint(1).color, 0xFF00FF00u);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(path.GetPoint(i).color, 0xFFFF0000u);
  EXPECT_EQ(path.GetPoint(4).point.x, 9);
  // Close carries colour 0 and the sub-path's start; LastPoint follows it.
  EXPECT_EQ(path.GetPoint(5).color, 0u);
  EXPECT_EQ(path.LastPoint().x, 1);
  EXPECT_EQ(path.LastPoint().y, 2);

  path.Clear();
  EXPECT_EQ(path.Count(), 0u);
  // After Clear the bounds are all zero rather than an inverted or infinite rectangle.
  ExpectRect(path.GetBounds(), 0, 0, 0, 0);
}

TEST(PathData, BoundsCountControlPointsSkipCloseAndWidenZeroSides) {
  ExtendedPathData single;
  single.MoveTo(P(5, 7), 0);
  // A side of zero width or height is widened by 0.001, so a single point gives a 0.001 square
  // instead of an empty rectangle.
  ExpectRect(single.GetBounds(), 5, 7, 5.001L, 7.001L);

  ExtendedPathData path;
  path.MoveTo(P(10, 10), 0);
  path.CurveTo(P(-5, 30), P(20, 12), P(12, 11), 0);  // control points stick out
  // Bounds are the box of every stored point, control points included: left -5 and bottom 30 come
  // from control1, right 20 from control2, not from the tighter box of the curve itself.
  ExpectRect(path.GetBounds(), -5, 10, 20, 30);

  // A Close point holding a point outside the bounds does not widen them.
  ExtendedPathData closed;
  closed.MoveTo(P(-100, -100), 0);
  closed.MoveTo(P(0, 0), 0);
  closed.LineTo(P(10, 5), 0);
  closed.ClosePath();  // holds (0, 0)
  ExpectRect(closed.GetBounds(), -100, -100, 10, 5);

  // The cached bounds go stale with every append.
  closed.LineTo(P(50, 60), 0);
  ExpectRect(closed.GetBounds(), -100, -100, 50, 60);
}

TEST(PathData, BezierCoefficientsAndPoints) {
  const ExtendedBezier b{P(0, 0), P(10, 20), P(30, 40), P(60, 0)};
  long double ax, bx, cx, ay, by, cy;
  // Worked through: cx = 3 (P1 - P0) = 30, bx = 3 (P2 - P1) - cx = 60 - 30 = 30, ax = P3 - P0 - cx
  // - bx = 0; for y, cy = 60, by = 3 * 20 - 60 = 0, ay = 0 - 60 - 0 = -60. The six results come
  // back through reference parameters.
  CalculateBezierCoefficients(b, ax, bx, cx, ay, by, cy);
  EXPECT_EQ(cx, 30);
  EXPECT_EQ(bx, 30);
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(cy, 60);
  EXPECT_EQ(by, 0);
  EXPECT_EQ(ay, -60);

  // The polynomial meets the control polygon's ends and its de Casteljau midpoint.
  const ExtendedPoint mid = PointOnBezier(b[0], ax, bx, cx, ay, by, cy, 0.5L);
  EXPECT_DOUBLE_EQ(static_cast<double>(mid.x), (0 + 3 * 10 + 3 * 30 + 60) / 8.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(mid.y), (0 + 3 * 20 + 3 * 40 + 0) / 8.0);
  const ExtendedPoint end = PointOnBezier(b[0], ax, bx, cx, ay, by, cy, 1.0L);
  EXPECT_EQ(end.x, 60);
  EXPECT_EQ(end.y, 0);

  // A count of zero or below yields no points instead of failing.
  EXPECT_TRUE(CreateBezier(b, 0).empty());
  EXPECT_TRUE(CreateBezier(b, -3).empty());
  const auto one = CreateBezier(b, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].x, 0);
  // Three points are taken at t = 0, 0.5 and 1, so the middle x is (0 + 30 + 90 + 60) / 8 = 22.5
  // and the last lands on the end point up to rounding.
  const auto three = CreateBezier(b, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_DOUBLE_EQ(static_cast<double>(three[1].x), 22.5);
  EXPECT_NEAR(static_cast<double>(three[2].x), 60, 1e-12);
}

TEST(PathData, FlattensAStraightCurveIntoEvenSegments) {
  // Bounds 4000 x 4000 with flatness 0.25 give tol 10; |B1 - B3| = 200 gives 20 points.
  ExtendedPathData path = CurveInSquare(4000, P(100, 0), P(200, 0), P(300, 0));
  // tol = 4000 / 100 * 0.25 = 10, and 200 / 10 = 20 points replace the three CurveTo points while
  // both MoveTo points stay.
  path.Flatten(0.25f);

  ASSERT_EQ(path.Count(), 2u + 20u);
  EXPECT_EQ(CountKind(path, PathPointKind::CurveTo), 0u);
  EXPECT_EQ(CountKind(path, PathPointKind::LineTo), 20u);
  const ExtendedPathPoint first = path.GetPoint(2);
  EXPECT_EQ(first.point.x, 0);  // repeats the start: a zero-length first segment
  EXPECT_EQ(first.point.y, 0);
  EXPECT_EQ(first.color, 3u);  // the colour of the curve's end point
  for (std::size_t i = 2; i < path.Count(); ++i) {
    // Twenty points with the start repeated give 19 equal steps from 0 to 300, so point i lies at
    // (i - 2) * 300 / 19.
    EXPECT_NEAR(static_cast<double>(path.GetPoint(i).point.x), (i - 2) * 300.0 / 19.0, 1e-9);
    EXPECT_EQ(path.GetPoint(i).point.y, 0);
  }
  EXPECT_NEAR(static_cast<double>(path.LastPoint().x), 300, 1e-9);
}

TEST(PathData, SegmentCountRoundsHalfToEvenWithAFloorOfTwo) {
  struct Case {
    long double distance;  // |B1 - B3| with tol 10
    std::size_t points;
  };
  // With tol 10 the ratios distance / tol are 0, 1.4, 2.5, 3.5, 4.5 and 4.6; rounding half to even
  // gives 0, 1, 2, 4, 4 and 5, and the floor of two lifts the first three to 2.
  const Case cases[] = {{0, 2}, {14, 2}, {25, 2}, {35, 4}, {45, 4}, {46, 5}};
  for (const Case& c : cases) {
    // B1 sits the tabled distance straight above B3 = (50, 50), so |B1 - B3| equals that distance
    // exactly.
    ExtendedPathData path = CurveInSquare(4000, P(50, 50 + c.distance), P(60, 60), P(50, 50));
    path.Flatten(0.25f);
    EXPECT_EQ(path.Count() - 2, c.points) << "distance " << static_cast<double>(c.distance);
  }
}

TEST(PathData, TinyArtworkUsesTheSmallestTolerance) {
  // Bounds 1 x 1 would give tol 0.0025; the floor of 0.05 makes |B1 - B3| = 1 into 20 points.
  ExtendedPathData path;
  path.MoveTo(P(0, 0), 0);
  path.CurveTo(P(1, 0), P(0, 1), P(1, 1), 0);
  path.Flatten(0.25f);
  // One MoveTo plus twenty chord points; here the curve alone sets the bounds, so no far MoveTo is
  // needed.
  EXPECT_EQ(path.Count(), 1u + 20u);
}

TEST(PathData, FlattenKeepsPathsWithoutCurvesAndRebuildsClosePoints) {
  ExtendedPathData path;
  path.MoveTo(P(0, 0), 1);
  path.LineTo(P(10, 0), 2);
  path.ClosePath();
  path.MoveTo(P(20, 20), 3);
  path.LineTo(P(30, 25), 4);
  path.ClosePath();
  // Without CurveTo points every kind and colour stays in place, and each Close still holds its
  // own sub-path's start.
  path.Flatten(0.25f);

  using K = PathPointKind;
  EXPECT_EQ(Kinds(path), (std::vector<K>{K::MoveTo, K::LineTo, K::Close, K::MoveTo, K::LineTo, K::Close}));
  EXPECT_EQ(path.GetPoint(2).point.x, 0);
  EXPECT_EQ(path.GetPoint(5).point.x, 20);
  EXPECT_EQ(path.GetPoint(5).point.y, 20);
  EXPECT_EQ(path.GetPoint(4).color, 4u);

  ExtendedPathData empty;
  empty.Flatten(0.25f);
  // Flattening an empty path leaves it empty.
  EXPECT_EQ(empty.Count(), 0u);
}

TEST(PathData, MalformedCoordinatesCannotBlowUpFlattening) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    const char* name;
    ExtendedPoint control1, end;
    std::size_t points;
  };
  // Huge or infinite coordinates run into the segment limit kMaxFlattenSegments; NaN compares
  // false everywhere and ends at the floor of two points.
  const Case cases[] = {
      {"huge control point", P(1e300L, 5), P(10, 10), kMaxFlattenSegments},
      {"huge end point", P(1, 1), P(-1e4000L, 3), kMaxFlattenSegments},
      {"infinite end point", P(1, 1), P(inf, 3), kMaxFlattenSegments},
      {"NaN control point", P(nan, 0), P(10, 10), 2},
      {"NaN end point", P(0, 0), P(10, nan), 2},
  };
  for (const Case& c : cases) {
    // Cap 0 is the plain rule; cap 1 tightens the tolerance and may need more chords.
    for (const long double cap : {0.0L, 1.0L}) {
      ExtendedPathData path;
      path.MoveTo(P(0, 0), 0);
      path.LineTo(P(0, 100), 0);
      path.CurveTo(c.control1, P(5, 5), c.end, 0);
      std::size_t count = 0;
      // TakeFlattened hands each resulting point to the callback; none of them may still be a
      // CurveTo, and the 2 in the bounds below counts the MoveTo and LineTo before the curve.
      path.TakeFlattened(
          0.25f,
          [&](const ExtendedPathPoint& p) {
            ++count;
            EXPECT_NE(p.kind, PathPointKind::CurveTo) << c.name;
          },
          cap);
      // A cap may add segments, never beyond the limit.
      EXPECT_GE(count, 2 + c.points) << c.name << ", cap " << static_cast<double>(cap);
      EXPECT_LE(count, 2 + (cap > 0 ? std::size_t{kMaxFlattenSegments} : c.points)) << c.name;
    }
  }
}

TEST(PathData, ACappedToleranceKeepsEveryCurveWithinIt) {
  // The first control point lies on the end point: the growing rule (a
  // tolerance of 20 here) cuts the curve as one chord although it bulges
  // about 3556 units away from it.
  const ExtendedBezier bulge{P(0, 0), P(10000, 0), P(5000, 8000), P(10000, 0)};
  // Builds the single-curve path, flattens it through the callback with the given cap and checks
  // that the CurveTo count drops from one to zero.
  const auto flatten = [&](long double cap) {
    ExtendedPathData path;
    path.MoveTo(bulge[0], 0);
    path.CurveTo(bulge[1], bulge[2], bulge[3], 0);
    EXPECT_EQ(path.CurveCount(), 1u);
    std::vector<ExtendedPoint> points;
    path.TakeFlattened(
        0.25f, [&](const ExtendedPathPoint& p) { points.push_back(p.point); }, cap);
    EXPECT_EQ(path.CurveCount(), 0u);
    return points;
  };
  // How far the true curve gets from the chords.
  const auto deviation = [&](const std::vector<ExtendedPoint>& chords) {
    // Samples the curve at 1001 values of t, takes each sample's distance to its nearest chord and
    // returns the worst of these.
    long double ax, bx, cx, ay, by, cy, worst = 0;
    CalculateBezierCoefficients(bulge, ax, bx, cx, ay, by, cy);
    for (int i = 0; i <= 1000; ++i) {
      const ExtendedPoint q = PointOnBezier(bulge[0], ax, bx, cx, ay, by, cy, i / 1000.0L);
      long double nearest = 1e30L;
      for (std::size_t k = 1; k < chords.size(); ++k) {
        const ExtendedPoint a = chords[k - 1], b = chords[k];
        const long double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const long double t =
            len2 == 0 ? 0 : std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0L, 1.0L);
        nearest = std::min(nearest, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
      }
      worst = std::max(worst, nearest);
    }
    return worst;
  };
  // Uncapped, the curve becomes the MoveTo plus the two points of the floor, one chord from (0, 0)
  // to (10000, 0), and the bulge stays more than 3500 away.
  EXPECT_EQ(flatten(0).size(), 1u + 2u);
  EXPECT_GT(deviation(flatten(0)), 3500);
  // The longer second difference of the control points, |B1 - 2 B2 + B3|.
  const long double secondDifference = std::hypot(10000.0L, 16000.0L);
  for (const long double cap : {10.0L, 1.0L, 0.1L}) {
    const std::vector<ExtendedPoint> points = flatten(cap);
    EXPECT_LE(deviation(points), cap) << static_cast<double>(cap);
    // For cap 1 the bound is 1 + ceil(sqrt(3 * 18868 / 4)) + 1 = 1 + 119 + 1 = 121 points.
    EXPECT_LE(points.size(), 1 + std::ceil(std::sqrt(3 * secondDifference / (4 * cap))) + 1)
        << "not more points than it takes";
  }

  // The cap lowers the rule's tolerance, never raises it.
  ExtendedPathData path;
  path.MoveTo(P(0, 0), 0);
  path.LineTo(P(4000, 4000), 0);
  // The rule gives 4000 / 100 * 0.25 = 10; a cap of 4 lowers it to 4, while a cap of 40 lies above
  // it and leaves 10.
  EXPECT_NEAR(path.FlattenTolerance(0.25f), 10, 1e-12);
  EXPECT_NEAR(path.FlattenTolerance(0.25f, 4), 4, 1e-12);
  EXPECT_NEAR(path.FlattenTolerance(0.25f, 40), 10, 1e-12);
}

TEST_F(PathDataDraw, DrawsLinesShiftedByTheDrawWindow) {
  ExtendedPathData path;
  // drawWindow's left and top, 100 and 50, are added to every point: (10, 20) draws at (110, 70).
  path.drawWindow = RectF{100, 50, 400, 300};
  path.LineTo(P(1, 1), 0xFF111111);  // no move yet: starts at the unshifted origin
  path.MoveTo(P(10, 20), 0xFF222222);
  path.LineTo(P(30, 40), 0xFF0000FF);
  path.ClosePath();  // draws nothing
  // This MoveTo draws nothing itself but starts the third line at its clamped position.
  path.MoveTo(P(1e300L, -1e300L), 0);
  path.LineTo(P(0, 0), 0xFF00FF00);
  // Of the six points only the three LineTo points draw, each from the previous point.
  path.Draw(surface_);

  ASSERT_EQ(surface_.lines.size(), 3u);
  EXPECT_EQ(surface_.lines[0].from.x, 0);
  EXPECT_EQ(surface_.lines[0].from.y, 0);
  EXPECT_EQ(surface_.lines[0].to.x, 101);
  EXPECT_EQ(surface_.lines[0].to.y, 51);
  // A line is stroked in the colour of its LineTo point, not of the point it starts from.
  EXPECT_EQ(surface_.lines[0].color, 0xFF111111u);
  EXPECT_EQ(surface_.lines[1].from.x, 110);
  EXPECT_EQ(surface_.lines[1].from.y, 70);
  EXPECT_EQ(surface_.lines[1].to.x, 130);
  EXPECT_EQ(surface_.lines[1].to.y, 90);
  EXPECT_EQ(surface_.lines[1].color, 0xFF0000FFu);
  EXPECT_EQ(surface_.lines[1].opacity, 1.0f);
  // Coordinates beyond the float range are clamped, not left to undefined narrowing.
  EXPECT_EQ(surface_.lines[2].from.x, FLT_MAX);
  EXPECT_EQ(surface_.lines[2].from.y, -FLT_MAX);
}

TEST_F(PathDataDraw, AnUnflattenedCurveIsSkippedAndCountedPerCurvePoint) {
  ExtendedPathData path;
  path.MoveTo(P(0, 0), 0);
  path.CurveTo(P(1, 0), P(2, 0), P(3, 0), 0xFF000000);
  // Draw returns how many points it could not draw, one per CurveTo point, here three.
  EXPECT_EQ(path.Draw(surface_), 3);
  EXPECT_TRUE(surface_.lines.empty());

  path.Flatten(0.25f);
  // After flattening only LineTo points remain, so nothing is skipped.
  EXPECT_EQ(path.Draw(surface_), 0);
  EXPECT_FALSE(surface_.lines.empty());
}

TEST_F(PathDataDraw, ScalingMultipliesEveryPointAndTheBounds) {
  ExtendedPathData path;
  path.MoveTo(P(1, 2), 0);
  path.CurveTo(P(3, 4), P(5, 6), P(7, 8), 0);
  // Every stored point, control points included, is multiplied, and the bounds follow: left 1 * 2
  // = 2, bottom 8 * 2 = 16.
  path.ScaleBy(2);
  EXPECT_EQ(path.GetPoint(0).point.x, 2);
  EXPECT_EQ(path.GetPoint(3).point.y, 16);
  const ExtendedRect bounds = path.GetBounds();
  EXPECT_EQ(bounds.left, 2);
  EXPECT_EQ(bounds.bottom, 16);
}
