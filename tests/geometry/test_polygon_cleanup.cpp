// Vertex clean-up, reassembly of consecutive pieces, joining of paths whose
// ends meet, loop rotation and the two sort orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/polygon_cleanup.h"
#include "geometry/polygon_join.h"
#include "geometry/polygon_order.h"
#include "geometry/polygon_rotation.h"
#include "geometry/primitives.h"

namespace {

using Points = std::vector<ExtendedPoint>;

// Builds an open CutPath with the given points, pen colour and name; the defaults are pen 1 and no
// name.
std::unique_ptr<CutPath> Poly(Points points, std::uint8_t color = 1, std::string name = "") {
  auto p = std::make_unique<CutPath>();
  p->points = std::move(points);
  p->color = color;
  p->name = std::move(name);
  return p;
}

// Exact coordinates, printed readably on failure.
std::string Text(const Points& pts) {
  std::string s;
  for (const auto& p : pts)
    s +=
        "(" + std::to_string(static_cast<double>(p.x)) + "," + std::to_string(static_cast<double>(p.y)) + ")";
  return s;
}

// Compares coordinates exactly; the four-iterator std::equal also returns false when the lengths
// differ.
bool Equal(const Points& a, const Points& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ExtendedPoint& p, const ExtendedPoint& q) { return p.x == q.x && p.y == q.y; });
}

// Like EXPECT_TRUE(Equal(...)) but prints both lists on failure; taking the expected value through
// __VA_ARGS__ lets a braced list with commas count as one argument, and do/while(0) makes the
// macro a single statement.
#define EXPECT_POINTS(actual, ...)                                          \
  do {                                                                      \
    const Points expected_ = __VA_ARGS__;                                   \
    EXPECT_TRUE(Equal(actual, expected_))                                   \
        << "actual   " << Text(actual) << "\nexpected " << Text(expected_); \
  } while (0)

// --- ListCleanup ---------------------------------------------------------------

TEST(ListCleanup, RemovesOnlyVerticesThatAddNothing) {
  // Each case runs ListCleanup on one polygon with its own minimum vector and compares the
  // surviving vertices exactly.
  struct Case {
    const char* what;
    Points in;
    int minimumVector;
    Points out;
  } cases[] = {
      {"collinear middle vertex",
       {{0, 0}, {100, 0}, {200, 0}, {200, 100}},
       10,
       {{0, 0}, {200, 0}, {200, 100}}},
      {"vertical collinear run",
       {{0, 0}, {0, 100}, {0, 200}, {0, 300}, {50, 300}},
       10,
       {{0, 0}, {0, 300}, {50, 300}}},
      {"corners of a square stay",
       {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}},
       10,
       {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}},
      {"three collinear vertices stay", {{0, 0}, {100, 0}, {200, 0}}, 10, {{0, 0}, {100, 0}, {200, 0}}},
      {"both neighbouring segments short",
       {{0, 0}, {2, 0}, {3, 1}, {100, 50}},
       0,
       {{0, 0}, {3, 1}, {100, 50}}},
      {"small turn within the minimum vector",
       {{0, 0}, {6, 0}, {9, 0.2L}, {9, 100}},
       10,
       {{0, 0}, {9, 0.2L}, {9, 100}}},
      {"small turn, vectors above the minimum",
       {{0, 0}, {6, 0}, {9, 0.2L}, {9, 100}},
       5,
       {{0, 0}, {6, 0}, {9, 0.2L}, {9, 100}}},
      // A repeated vertex before a long segment has no slope to compare: kept.
      {"repeat before a long segment",
       {{0, 0}, {0, 0}, {100, 0}, {100, 100}},
       10,
       {{0, 0}, {0, 0}, {100, 0}, {100, 100}}},
      {"never below three vertices", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 10, {{0, 0}, {3, 0}, {4, 0}}},
  };
  // A fresh list per case, since ListCleanup changes the list in place.
  for (const Case& c : cases) {
    CutPaths list;
    list.push_back(Poly(c.in));
    ListCleanup(list, c.minimumVector);
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_TRUE(Equal(list[0]->points, c.out)) << c.what << ": " << Text(list[0]->points);
  }
}

TEST(ListCleanup, DropsMissingAndDegeneratePolygonsKeepingOrder) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {10, 0}}, 1, "a"));
  list.push_back(nullptr);
  list.push_back(Poly({{5, 5}}, 1, "single"));
  list.push_back(Poly({}, 1, "empty"));
  list.push_back(Poly({{0, 0}, {0, 10}}, 2, "b"));
  // The null entry, the one-point and the empty polygon are removed; two-point polygons stay and
  // keep their order.
  ListCleanup(list, 10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->name, "a");
  EXPECT_EQ(list[1]->name, "b");
}

// --- Reassemble ------------------------------------------------------------------

TEST(Reassemble, GluesNeighboursByTheFirstRuleThatHolds) {
  // Two open pieces A and B whose matching ends lie a couple of units apart; the expected points
  // already carry the negated y that Reassemble applies.
  struct Case {
    const char* what;
    Points a, b;
    Points out;
    std::string name;
  } cases[] = {
      {"last meets first", {{0, 0}, {100, 0}}, {{101, 2}, {100, 50}}, {{0, 0}, {100, 0}, {100, -50}}, "A"},
      {"last meets last", {{0, 0}, {100, 0}}, {{50, 50}, {102, -2}}, {{0, 0}, {100, 0}, {50, -50}}, "A"},
      {"first meets first",
       {{0, 0}, {100, 0}},
       {{1, 1}, {20, 20}, {50, 50}},
       {{50, -50}, {20, -20}, {0, 0}, {100, 0}},
       "comb0"},
      {"first meets last", {{0, 0}, {100, 0}}, {{50, 50}, {1, -1}}, {{50, -50}, {1, 1}, {100, 0}}, "B"},
  };
  for (const Case& c : cases) {
    CutPaths list;
    list.push_back(Poly(c.a, 1, "A"));
    list.push_back(Poly(c.b, 1, "B"));
    // Scale 100 keeps the size, so only y flips: in the first case A's (100, 0) stays, B's (100,
    // 50) becomes (100, -50), and B's matching end (101, 2) is dropped.
    Reassemble(list, 100);
    ASSERT_EQ(list.size(), 1u) << c.what;
    // The result keeps A's name when B is appended to A, B's name when A is appended to B, and is
    // a new polygon named comb0 when the two firsts meet.
    EXPECT_EQ(list[0]->name, c.name) << c.what;
    EXPECT_FALSE(list[0]->closed) << c.what;
    EXPECT_POINTS(list[0]->points, c.out);
  }
}

TEST(Reassemble, ChainsPiecesAndClosesTheLoop) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 1, "A"));
  list.push_back(Poly({{100, 1}, {50, 80}}, 1, "B"));
  list.push_back(Poly({{50, 80}, {2, -2}}, 1, "C"));  // returns to A's start within 3
  list.push_back(Poly({{2, -2}, {0, 300}}, 1, "D"));  // meets, but A is closed by then
  Reassemble(list, 100);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0]->closed);
  // A, B and C become one closed polygon whose last vertex (2, 2) stays as given rather than being
  // moved onto the start.
  EXPECT_POINTS(list[0]->points, {{0, 0}, {100, 0}, {50, -80}, {2, 2}});
  // D is left alone with its name.
  EXPECT_EQ(list[1]->name, "D");
}

TEST(Reassemble, KeepsPensAndClosedPolygonsApart) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 1, "A"));
  list.push_back(Poly({{100, 0}, {200, 0}}, 2, "B"));  // other pen
  auto closed = Poly({{200, 0}, {300, 0}}, 2, "C");
  // A polygon already marked closed is not extended, even though its start meets B's end in the
  // same pen.
  closed->closed = true;
  list.push_back(std::move(closed));
  Reassemble(list, 100);
  ASSERT_EQ(list.size(), 3u);
  // Both pieces keep their two points, so nothing was joined.
  EXPECT_EQ(list[0]->points.size(), 2u);
  EXPECT_EQ(list[1]->points.size(), 2u);
}

TEST(Reassemble, NumbersCombinedPolygonsPerCall) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}));
  list.push_back(Poly({{0, 0}, {0, 100}}));
  list.push_back(Poly({{500, 0}, {600, 0}}));
  list.push_back(Poly({{500, 0}, {500, 100}}));
  // Two separate pairs each meet at their firsts, giving two new polygons named in order.
  Reassemble(list, 100);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->name, "comb0");
  EXPECT_EQ(list[1]->name, "comb1");

  CutPaths again;
  again.push_back(Poly({{0, 0}, {100, 0}}));
  again.push_back(Poly({{0, 0}, {0, 100}}));
  Reassemble(again, 100);
  // The numbering restarts with every call, so this call's first combined polygon is comb0 again.
  EXPECT_EQ(again[0]->name, "comb0");
}

TEST(Reassemble, NegatesYAndScalesByTheClampedPercentage) {
  struct Case {
    int scale;
    ExtendedPoint out;
  } cases[] = {{100, {100, -200}}, {0, {1, -2}}, {-50, {1, -2}}, {250, {250, -500}}, {5000, {1000, -2000}}};
  for (const Case& c : cases) {
    CutPaths list;
    // Two equal points, so one expected value checks both vertices.
    list.push_back(Poly({{100, 200}, {100, 200}}));
    Reassemble(list, c.scale);
    EXPECT_POINTS(list[0]->points, {c.out, c.out});
  }
  CutPaths empty;
  // An empty list is accepted and stays empty.
  Reassemble(empty, 100);
  EXPECT_TRUE(empty.empty());
}

// --- JoinPaths -------------------------------------------------------------------

TEST(JoinPaths, TrianglePiecesBecomeOneClosedLoop) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}));
  list.push_back(Poly({{50, 80}, {100, 2}}));  // drawn backwards
  list.push_back(Poly({{1, 1}, {51, 79}}));
  // Epsilon 5 is the distance for meeting ends, 10 the minimum vector for the clean-up between
  // passes.
  const int searches = JoinPaths(list, 5, 10);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->closed);
  // Joined in the second piece's place; the last vertex snaps onto the first.
  EXPECT_POINTS(list[0]->points, {{50, 80}, {100, 2}, {0, 0}, {50, 80}});
  // Three searches: the first piece meets the second last to last and is appended to it, the
  // merged polygon then takes the third, and a final search finds nothing; the loop closes on the
  // next pass, where closed polygons are not searched.
  EXPECT_EQ(searches, 3);
}

TEST(JoinPaths, FirstsMeetingBuildANewPolygonInPlace) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 3, "P"));
  list.push_back(Poly({{500, 500}, {600, 600}}, 3, "other"));
  list.push_back(Poly({{2, 2}, {0, 100}}, 3, "Q"));
  // P and Q meet at their firsts (0, 0) and (2, 2): P's slot gets a new unnamed polygon in P's
  // pen, P reversed followed by Q without its first point, and "other" stays after it.
  JoinPaths(list, 5, 10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->name, "");
  EXPECT_EQ(list[0]->color, 3);
  EXPECT_POINTS(list[0]->points, {{100, 0}, {0, 0}, {0, 100}});
  EXPECT_EQ(list[1]->name, "other");
}

TEST(JoinPaths, TakesTheFirstLaterPartnerNotTheFirstRule) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 1, "P"));
  list.push_back(Poly({{0, 1}, {0, 100}}, 1, "firsts"));  // only the last rule holds, but it comes first
  list.push_back(Poly({{100, 1}, {200, 0}}, 1, "append"));
  JoinPaths(list, 5, 10);
  // Firsts first: (100,0) (0,0) (0,100); then firsts again with "append";
  // the next pass drops the collinear (100,0). Taking "append" first would
  // have ended as (200,0) (0,0) (0,100).
  ASSERT_EQ(list.size(), 1u);
  EXPECT_POINTS(list[0]->points, {{0, 100}, {0, 0}, {200, 0}});
}

TEST(JoinPaths, DifferentPensNeverJoin) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 1));
  list.push_back(Poly({{100, 0}, {200, 0}}, 2));
  // Touching ends in different pens: each open piece searches once and nothing joins.
  EXPECT_EQ(JoinPaths(list, 5, 10), 2);
  EXPECT_EQ(list.size(), 2u);
}

TEST(JoinPaths, CountsSearchesByOpenPolygons) {
  CutPaths empty;
  // An empty list needs no search and returns 0.
  EXPECT_EQ(JoinPaths(empty, 5, 10), 0);

  // Epsilon 0 matches nothing, not even a loop's own ends.
  CutPaths loops;
  loops.push_back(Poly({{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
  loops.push_back(Poly({{300, 0}, {400, 0}, {400, 100}, {300, 0}}));
  // With epsilon 0 each loop stays open and searches once without finding a partner; with epsilon
  // 5 both close in the first pass and no search runs.
  EXPECT_EQ(JoinPaths(loops, 0, 10), 2);
  EXPECT_FALSE(loops[0]->closed);
  EXPECT_EQ(JoinPaths(loops, 5, 10), 0);
  EXPECT_TRUE(loops[0]->closed);
}

TEST(JoinPaths, SurvivesCoordinatesThatAreNotNumbers) {
  constexpr long double kInf = std::numeric_limits<long double>::infinity();
  constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();
  CutPaths list;
  list.push_back(Poly({{kNan, 0}, {0, 0}, {kInf, 5}}));
  list.push_back(Poly({{kInf, 5}, {1e4000L, 0}, {kNan, kNan}}));
  list.push_back(Poly({{-1e4000L, 7}, {0, 1}}));
  // Infinite and NaN ends match nothing here, so each of the three open pieces searches once and
  // the list keeps its size.
  EXPECT_EQ(JoinPaths(list, 5, 10), 3);
  EXPECT_EQ(list.size(), 3u);
}

// The joining rules as plainly stated: every open polygon scans all later
// ones. The indexed implementation must give exactly the same list.
int ReferenceJoinPaths(CutPaths& polygons, int epsilon, int minimumVector) {
  if (polygons.empty()) return 0;
  int n = 0;
  bool joined;
  // Each pass cleans the list, marks polygons whose ends meet as closed, then joins; passes repeat
  // until one makes no join.
  do {
    joined = false;
    ListCleanup(polygons, minimumVector);
    for (auto& p : polygons) {
      // The closing check passes the same pen, 1 and 1, for both ends, and a closed polygon's last
      // vertex is snapped onto its first.
      p->closed = SamePoint(p->points.front(), p->points.back(), epsilon, 1, 1);
      if (p->closed) p->points.back() = p->points.front();
    }
    std::size_t i = 0;
    while (i < polygons.size()) {
      CutPath& p = *polygons[i];
      if (p.closed) {
        ++i;
        continue;
      }
      // One search is counted per visit of an open polygon, repeat visits after a join included.
      ++n;
      bool found = false;
      // Only later polygons are scanned and the first partner for which any rule holds is taken;
      // for that partner the rules are tried in the order below.
      for (std::size_t j = i + 1; j < polygons.size() && !found; ++j) {
        CutPath& q = *polygons[j];
        if (q.closed) continue;
        auto& aPoints = p.points;
        auto& bPoints = q.points;
        auto same = [&](const ExtendedPoint& a, const ExtendedPoint& b) {
          return SamePoint(a, b, epsilon, p.color, q.color);
        };
        found = true;
        // Last meets first: q is appended to p without its duplicate first point and removed.
        if (same(aPoints.back(), bPoints.front())) {
          aPoints.insert(aPoints.end(), bPoints.begin() + 1, bPoints.end());
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(j));
        } else if (same(bPoints.back(), aPoints.front())) {
          bPoints.insert(bPoints.end(), aPoints.begin() + 1, aPoints.end());
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (same(aPoints.back(), bPoints.back())) {
          for (std::size_t k = aPoints.size() - 1; k > 0; --k) bPoints.push_back(aPoints[k - 1]);
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (same(aPoints.front(), bPoints.front())) {
          auto fresh = std::make_unique<CutPath>();
          fresh->color = p.color;
          fresh->points.assign(aPoints.rbegin(), aPoints.rend());
          fresh->points.insert(fresh->points.end(), bPoints.begin() + 1, bPoints.end());
          polygons[i] = std::move(fresh);
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
          found = false;
        }
      }
      // After a join i stays, so whatever now sits at position i is searched again.
      if (found)
        joined = true;
      else
        ++i;
    }
  } while (joined);
  return n;
}

TEST(JoinPaths, MatchesThePlainScanOnRandomPieces) {
  // A fixed seed keeps the 300 rounds the same on every run.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    // Short pieces on a coarse lattice with jitter, so ends meet often, in
    // both directions, in two pens, with ties between several partners.
    std::uniform_int_distribution<int> lattice(0, 6), count(1, 4), pieces(2, 40), pen(1, 2);
    std::uniform_real_distribution<double> jitter(-4, 4);
    // Epsilon runs through 5, 10 and 15.
    const int epsilon = (round % 3 + 1) * 5;
    CutPaths mine, reference;
    const int n = pieces(rng);
    for (int k = 0; k < n; ++k) {
      Points pts;
      // Two to five vertices per piece.
      const int m = count(rng) + 1;
      for (int v = 0; v < m; ++v)
        pts.push_back({lattice(rng) * 40 + static_cast<long double>(jitter(rng)),
                       lattice(rng) * 40 + static_cast<long double>(jitter(rng))});
      const auto c = static_cast<std::uint8_t>(pen(rng));
      const std::string name = "poly" + std::to_string(k);
      mine.push_back(Poly(pts, c, name));
      reference.push_back(Poly(pts, c, name));
    }
    // Both lists start identical; the reference runs first, on its own copy.
    const int expectedSearches = ReferenceJoinPaths(reference, epsilon, 10);
    ASSERT_EQ(JoinPaths(mine, epsilon, 10), expectedSearches) << "round " << round;
    ASSERT_EQ(mine.size(), reference.size()) << "round " << round;
    // Names, closed flags, pens and exact points must agree polygon by polygon.
    for (std::size_t i = 0; i < mine.size(); ++i) {
      ASSERT_EQ(mine[i]->name, reference[i]->name) << "round " << round << " polygon " << i;
      ASSERT_EQ(mine[i]->closed, reference[i]->closed) << "round " << round << " polygon " << i;
      ASSERT_EQ(mine[i]->color, reference[i]->color) << "round " << round << " polygon " << i;
      ASSERT_TRUE(Equal(mine[i]->points, reference[i]->points))
          << "round " << round << " polygon " << i << "\n"
          << Text(mine[i]->points) << "\n"
          << Text(reference[i]->points);
    }
  }
}

// --- loop rotation -----------------------------------------------------------------

Points Square() {
  // Closed square whose last vertex repeats the first.
  return {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
}

TEST(RotateClosedPoly, StartsTheLoopAtTheChosenVertex) {
  CutPath square;
  square.points = Square();
  RotateClosedPoly(square, 3);  // one forward step
  EXPECT_POINTS(square.points, {{0, 100}, {0, 0}, {100, 0}, {100, 100}, {0, 100}});

  square.points = Square();
  RotateClosedPoly(square, 1);  // one backward step
  EXPECT_POINTS(square.points, {{100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}});
}

TEST(RotateClosedPoly, EqualsTheSingleStepsForEveryStart) {
  // A loop whose closing vertex differs slightly from its start, so that
  // which vertex object survives each step is visible in the coordinates.
  const Points loop = {{0, 0}, {10, 0}, {20, 5}, {20, 20}, {5, 25}, {-5, 10}, {0.5L, 0.5L}};
  // c counts the closing vertex too, so there are c - 1 distinct starts.
  const int c = static_cast<int>(loop.size());
  for (int k = -1; k <= c; ++k) {
    CutPath fast, stepped;
    fast.points = stepped.points = loop;
    RotateClosedPoly(fast, k);
    // r forward steps reach the same start as k backward steps, and the stepped copy takes
    // whichever is fewer: with c = 7, k = 2 gives r = 4 and two backward steps, k = 5 gives r = 1
    // and one forward step. k = -1 and k = c give no steps, so out of range the loop must stay
    // unchanged.
    const int r = c - 1 - k;
    if (r > k)
      for (int s = 0; s < k; ++s) RotateBkd(stepped);
    else
      for (int s = 0; s < r; ++s) RotateFwd(stepped);
    EXPECT_TRUE(Equal(fast.points, stepped.points)) << "k " << k << "\n"
                                                    << Text(fast.points) << "\n"
                                                    << Text(stepped.points);
  }
}

TEST(RotateSteps, MoveTheStartByOneVertex) {
  CutPath square;
  square.points = Square();
  // A backward step starts the loop at its second vertex and repeats that vertex at the end; a
  // forward step undoes it.
  RotateBkd(square);
  EXPECT_POINTS(square.points, {{100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}});
  RotateFwd(square);
  EXPECT_POINTS(square.points, Square());
  CutPath empty;
  // Steps on a polygon without points do nothing.
  RotateBkd(empty);
  RotateFwd(empty);
  EXPECT_TRUE(empty.points.empty());
}

// --- sort orders ------------------------------------------------------------------

TEST(SortOrders, CompareColourThenLeftmostXThenFirstY) {
  // Each case gives the pens, minx values and first-point y of p and q, with the expected result
  // of both comparisons as -1, 0 or 1.
  struct Case {
    std::uint8_t colorP, colorQ;
    long double minxP, minxQ;
    long double yP, yQ;
    int color, maxx;
  } cases[] = {
      {1, 2, 500, 0, 0, 0, -1, -1}, {3, 2, 0, 500, 0, 0, 1, 1},  {1, 1, 10, 20, 9, 0, 0, -1},
      {1, 1, 20, 10, 0, 9, 0, 1},   {1, 1, 10, 10, 5, 6, 0, -1}, {1, 1, 10, 10, 6, 5, 0, 1},
      {1, 1, 10, 10, 5, 5, 0, 0},
  };
  for (const Case& c : cases) {
    CutPath p, q;
    p.color = c.colorP;
    q.color = c.colorQ;
    p.minx = c.minxP;
    q.minx = c.minxQ;
    p.points = {{0, c.yP}};
    q.points = {{0, c.yQ}};
    // CompareColor looks at the pen only, so equal pens give 0 whatever minx and y are;
    // CompareMaxX orders by pen, then by smaller minx, then by smaller first y.
    EXPECT_EQ(CompareColor(p, q), c.color);
    EXPECT_EQ(CompareMaxX(p, q), c.maxx);
  }
  CutPath noPoints;
  // Two polygons without points compare equal instead of reading a first point.
  EXPECT_EQ(CompareMaxX(noPoints, noPoints), 0);
}

}  // namespace
