// Point comparison, angle difference, line coefficients and the crossing test
// between a polygon edge and a cutting line.

#include <gtest/gtest.h>

#include <numbers>

#include "geometry/primitives.h"
#include "geometry/segment_crossing.h"

namespace {

// Kept in long double because AngleDif(0, kPi) is compared exactly against it, so the constant has
// to equal the pi that was passed in.
constexpr long double kPi = std::numbers::pi_v<long double>;

TEST(SamePoint, IsAStrictBoxTestThatNeedsEqualColours) {
  // Each case runs through both SamePoint overloads. A point counts as the same only when both
  // |dx| and |dy| are below eps and the colours match, so (4, 4) passes at eps 5 although it lies
  // about 5.66 away.
  struct Case {
    ExtendedPoint a, b;
    int eps;
    std::uint8_t c1, c2;
    bool same;
  } cases[] = {
      {{10, 10}, {10, 10}, 0, 1, 1, false},  // epsilon 0: not even identical points
      {{0, 0}, {4.999L, 0}, 5, 1, 1, true},
      {{0, 0}, {5, 0}, 5, 1, 1, false},  // exactly epsilon apart is not the same
      {{0, 0}, {0, -4.5L}, 5, 1, 1, true},
      {{0, 0}, {4, 4}, 5, 1, 1, true},   // a box, not a circle
      {{0, 0}, {1, 1}, 5, 1, 2, false},  // different pens never meet
      {{10, 10}, {10, 10}, -5, 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SamePoint(c.a, c.b, c.eps, c.c1, c.c2), c.same) << c.b.x << "," << c.b.y << " eps " << c.eps;
    // The coordinate-only overload takes no colours, so it is checked only where the two colours
    // agree.
    if (c.c1 == c.c2) {
      EXPECT_EQ(SamePoint(c.a.x, c.a.y, c.b.x, c.b.y, c.eps), c.same);
    }
  }
}

TEST(AngleDif, GivesTheSignedTurnAcrossTheSeam) {
  // AngleDif gives the second angle minus the first, brought into range: 3 to -3 is -6, which is
  // below -pi, so 2 pi is added, giving about 0.283.
  EXPECT_NEAR(static_cast<double>(AngleDif(3, -3)), static_cast<double>(-6 + 2 * kPi), 1e-15);
  EXPECT_NEAR(static_cast<double>(AngleDif(-3, 3)), static_cast<double>(6 - 2 * kPi), 1e-15);
  EXPECT_EQ(AngleDif(0, kPi), kPi);  // pi itself is not wrapped
  EXPECT_NEAR(static_cast<double>(AngleDif(0.5L, 1.5L)), 1.0, 1e-15);
  // Inputs beyond pi are brought back first: 4 rad is 4 - 2 pi.
  EXPECT_NEAR(static_cast<double>(AngleDif(4, 0)), static_cast<double>(2 * kPi - 4), 1e-15);
}

// For a vertical segment x1 is moved from 10 to 10.5. Then a is the slope and b the y intercept:
// (10.5, 0) to (10, 20) gives a = 20 / -0.5 = -40 and b = 0 + 40 * 10.5 = 420.
TEST(CalcSlope, NudgesAVerticalSegment) {
  Tcoord2 vertical{10, 0, 10, 20, 0, 0};
  CalcSlope(vertical);
  EXPECT_EQ(vertical.x1, 10.5L);
  EXPECT_EQ(vertical.a, -40);
  EXPECT_EQ(vertical.b, 420);

  Tcoord2 slanted{0, 1, 10, 21, 0, 0};
  CalcSlope(slanted);
  EXPECT_EQ(slanted.x1, 0);
  EXPECT_EQ(slanted.a, 2);
  EXPECT_EQ(slanted.b, 1);
}

// The cutting line (50, -100) to (50.5, 100) used by most cases below.
Tcoord2 CuttingLine() {
  // The slope is 200 / 0.5 = 400 and the intercept is -100 - 400 * 50 = -20100. The line therefore
  // meets y = 0 at x = 20100 / 400 = 50.25, the crossing point expected below.
  Tcoord2 line{50, -100, 50.5L, 100, 0, 0};
  CalcSlope(line);
  return line;
}

// The state carries over between calls on consecutive edges. The short edge that ends on the line
// leaves IfLastendpoint set. The next edge, which starts there, gets result 3 and clears the flag,
// while an edge that misses the line leaves the flag as it was.
TEST(Findisect, ClassifiesEdgesAgainstTheLine) {
  struct Case {
    const char* what;
    ExtendedPoint s, e;
    IntersectSet stateBefore;
    int result;
    IntersectSet stateAfter;
  } cases[] = {
      {"crossing away from the start", {0, 0}, {100, 0}, 0, 4, IfNopreviouspoint | IfFirstendpoint},
      {"crossing at the start, inside both boxes", {50, 0}, {100, 0}, 0, 1, 0},
      {"crossing at the start, above the line's end", {52, 112}, {200, 0}, 0, 0, 0},
      {"short edge, crossing at both ends", {48, 0}, {52, 3}, 0, 6, IfLastendpoint},
      {"previous edge ended on the line", {0, 0}, {100, 0}, IfLastendpoint, 3, 0},
      {"edge beside the line's box", {200, 0}, {300, 0}, IfLastendpoint, 0, IfLastendpoint},
      {"edge above the line's box", {0, 150}, {100, 150}, 0, 0, 0},
  };
  const Tcoord2 line = CuttingLine();
  for (const Case& c : cases) {
    ExtendedPoint inter{-1, -1};
    IntersectSet state = c.stateBefore;
    EXPECT_EQ(FindIsect(inter, line, c.s, c.e, state), c.result) << c.what;
    EXPECT_EQ(state, c.stateAfter) << c.what;
  }
}

TEST(Findisect, ReportsTheCrossingPoint) {
  const Tcoord2 line = CuttingLine();
  ExtendedPoint inter;
  IntersectSet state = 0;
  ASSERT_EQ(FindIsect(inter, line, {50, 0}, {100, 0}, state), 1);
  EXPECT_NEAR(static_cast<double>(inter.x), 50.25, 1e-12);
  EXPECT_NEAR(static_cast<double>(inter.y), 0, 1e-12);
}

// Along y = x, an edge lying on the line gives 2, with its start as the crossing point. An edge
// one unit above it gives 0 and sets no flags.
TEST(Findisect, EdgeOnTheLineIsResultTwo) {
  Tcoord2 diagonal{0, 0, 100, 100, 0, 0};
  CalcSlope(diagonal);
  ExtendedPoint inter;

  IntersectSet fresh = 0;
  EXPECT_EQ(FindIsect(inter, diagonal, {10, 10}, {20, 20}, fresh), 2);
  EXPECT_EQ(inter.x, 10);
  EXPECT_EQ(inter.y, 10);
  EXPECT_EQ(fresh, IfNopreviouspoint | IfFirstendpoint | IfLastendpoint);

  IntersectSet afterEnd = IfLastendpoint;
  EXPECT_EQ(FindIsect(inter, diagonal, {20, 20}, {30, 30}, afterEnd), 2);
  EXPECT_EQ(afterEnd, IfFirstendpoint | IfLastendpoint);

  IntersectSet parallel = 0;
  EXPECT_EQ(FindIsect(inter, diagonal, {10, 11}, {20, 21}, parallel), 0);  // parallel, one unit off
  EXPECT_EQ(parallel, 0);
}

}  // namespace
