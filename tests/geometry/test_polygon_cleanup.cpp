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

using TPoints = std::vector<TExtendedPoint>;

std::unique_ptr<CutPath> Poly(TPoints points, std::uint8_t color = 1, std::string name = "") {
  auto p = std::make_unique<CutPath>();
  p->points = std::move(points);
  p->FColor = color;
  p->FName = std::move(name);
  return p;
}

// Exact coordinates, printed readably on failure.
std::string Text(const TPoints& pts) {
  std::string s;
  for (const auto& p : pts)
    s +=
        "(" + std::to_string(static_cast<double>(p.x)) + "," + std::to_string(static_cast<double>(p.y)) + ")";
  return s;
}

bool Equal(const TPoints& a, const TPoints& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const TExtendedPoint& p, const TExtendedPoint& q) { return p.x == q.x && p.y == q.y; });
}

#define EXPECT_POINTS(actual, ...)                                          \
  do {                                                                      \
    const TPoints expected_ = __VA_ARGS__;                                  \
    EXPECT_TRUE(Equal(actual, expected_))                                   \
        << "actual   " << Text(actual) << "\nexpected " << Text(expected_); \
  } while (0)

// --- ListCleanup ---------------------------------------------------------------

TEST(ListCleanup, RemovesOnlyVerticesThatAddNothing) {
  struct Case {
    const char* what;
    TPoints in;
    int minimumVector;
    TPoints out;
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
  ListCleanup(list, 10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->FName, "a");
  EXPECT_EQ(list[1]->FName, "b");
}

// --- Reassemble ------------------------------------------------------------------

TEST(Reassemble, GluesNeighboursByTheFirstRuleThatHolds) {
  struct Case {
    const char* what;
    TPoints a, b;
    TPoints out;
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
    Reassemble(list, 100);
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0]->FName, c.name) << c.what;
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
  EXPECT_POINTS(list[0]->points, {{0, 0}, {100, 0}, {50, -80}, {2, 2}});
  EXPECT_EQ(list[1]->FName, "D");
}

TEST(Reassemble, KeepsPensAndClosedPolygonsApart) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 1, "A"));
  list.push_back(Poly({{100, 0}, {200, 0}}, 2, "B"));  // other pen
  auto closed = Poly({{200, 0}, {300, 0}}, 2, "C");
  closed->closed = true;
  list.push_back(std::move(closed));
  Reassemble(list, 100);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->points.size(), 2u);
  EXPECT_EQ(list[1]->points.size(), 2u);
}

TEST(Reassemble, NumbersCombinedPolygonsPerCall) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}));
  list.push_back(Poly({{0, 0}, {0, 100}}));
  list.push_back(Poly({{500, 0}, {600, 0}}));
  list.push_back(Poly({{500, 0}, {500, 100}}));
  Reassemble(list, 100);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->FName, "comb0");
  EXPECT_EQ(list[1]->FName, "comb1");

  CutPaths again;
  again.push_back(Poly({{0, 0}, {100, 0}}));
  again.push_back(Poly({{0, 0}, {0, 100}}));
  Reassemble(again, 100);
  EXPECT_EQ(again[0]->FName, "comb0");
}

TEST(Reassemble, NegatesYAndScalesByTheClampedPercentage) {
  struct Case {
    int scale;
    TExtendedPoint out;
  } cases[] = {{100, {100, -200}}, {0, {1, -2}}, {-50, {1, -2}}, {250, {250, -500}}, {5000, {1000, -2000}}};
  for (const Case& c : cases) {
    CutPaths list;
    list.push_back(Poly({{100, 200}, {100, 200}}));
    Reassemble(list, c.scale);
    EXPECT_POINTS(list[0]->points, {c.out, c.out});
  }
  CutPaths empty;
  Reassemble(empty, 100);
  EXPECT_TRUE(empty.empty());
}

// --- JoinPaths -------------------------------------------------------------------

TEST(JoinPaths, TrianglePiecesBecomeOneClosedLoop) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}));
  list.push_back(Poly({{50, 80}, {100, 2}}));  // drawn backwards
  list.push_back(Poly({{1, 1}, {51, 79}}));
  const int searches = JoinPaths(list, 5, 10);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->closed);
  // Joined in the second piece's place; the last vertex snaps onto the first.
  EXPECT_POINTS(list[0]->points, {{50, 80}, {100, 2}, {0, 0}, {50, 80}});
  EXPECT_EQ(searches, 3);
}

TEST(JoinPaths, FirstsMeetingBuildANewPolygonInPlace) {
  CutPaths list;
  list.push_back(Poly({{0, 0}, {100, 0}}, 3, "P"));
  list.push_back(Poly({{500, 500}, {600, 600}}, 3, "other"));
  list.push_back(Poly({{2, 2}, {0, 100}}, 3, "Q"));
  JoinPaths(list, 5, 10);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->FName, "");
  EXPECT_EQ(list[0]->FColor, 3);
  EXPECT_POINTS(list[0]->points, {{100, 0}, {0, 0}, {0, 100}});
  EXPECT_EQ(list[1]->FName, "other");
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
  EXPECT_EQ(JoinPaths(list, 5, 10), 2);
  EXPECT_EQ(list.size(), 2u);
}

TEST(JoinPaths, CountsSearchesByOpenPolygons) {
  CutPaths empty;
  EXPECT_EQ(JoinPaths(empty, 5, 10), 0);

  // Epsilon 0 matches nothing, not even a loop's own ends.
  CutPaths loops;
  loops.push_back(Poly({{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
  loops.push_back(Poly({{300, 0}, {400, 0}, {400, 100}, {300, 0}}));
  EXPECT_EQ(JoinPaths(loops, 0, 10), 2);
  EXPECT_FALSE(loops[0]->closed);
  EXPECT_EQ(JoinPaths(loops, 5, 10), 0);
  EXPECT_TRUE(loops[0]->closed);
}

TEST(JoinPaths, SurvivesCoordinatesThatAreNotNumbers) {
  constexpr long double inf = std::numeric_limits<long double>::infinity();
  constexpr long double nan = std::numeric_limits<long double>::quiet_NaN();
  CutPaths list;
  list.push_back(Poly({{nan, 0}, {0, 0}, {inf, 5}}));
  list.push_back(Poly({{inf, 5}, {1e4000L, 0}, {nan, nan}}));
  list.push_back(Poly({{-1e4000L, 7}, {0, 1}}));
  EXPECT_EQ(JoinPaths(list, 5, 10), 3);
  EXPECT_EQ(list.size(), 3u);
}

// The joining rules as plainly stated: every open polygon scans all later
// ones. The indexed implementation must give exactly the same list.
int ReferenceJoinPaths(CutPaths& polygons, int Epsilon, int minimumVector) {
  if (polygons.empty()) return 0;
  int n = 0;
  bool joined;
  do {
    joined = false;
    ListCleanup(polygons, minimumVector);
    for (auto& p : polygons) {
      p->closed = SamePoint(p->points.front(), p->points.back(), Epsilon, 1, 1);
      if (p->closed) p->points.back() = p->points.front();
    }
    std::size_t i = 0;
    while (i < polygons.size()) {
      CutPath& P = *polygons[i];
      if (P.closed) {
        ++i;
        continue;
      }
      ++n;
      bool found = false;
      for (std::size_t j = i + 1; j < polygons.size() && !found; ++j) {
        CutPath& Q = *polygons[j];
        if (Q.closed) continue;
        auto& A = P.points;
        auto& B = Q.points;
        auto same = [&](const TExtendedPoint& a, const TExtendedPoint& b) {
          return SamePoint(a, b, Epsilon, P.FColor, Q.FColor);
        };
        found = true;
        if (same(A.back(), B.front())) {
          A.insert(A.end(), B.begin() + 1, B.end());
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(j));
        } else if (same(B.back(), A.front())) {
          B.insert(B.end(), A.begin() + 1, A.end());
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (same(A.back(), B.back())) {
          for (std::size_t k = A.size() - 1; k > 0; --k) B.push_back(A[k - 1]);
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (same(A.front(), B.front())) {
          auto fresh = std::make_unique<CutPath>();
          fresh->FColor = P.FColor;
          fresh->points.assign(A.rbegin(), A.rend());
          fresh->points.insert(fresh->points.end(), B.begin() + 1, B.end());
          polygons[i] = std::move(fresh);
          polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
          found = false;
        }
      }
      if (found)
        joined = true;
      else
        ++i;
    }
  } while (joined);
  return n;
}

TEST(JoinPaths, MatchesThePlainScanOnRandomPieces) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    // Short pieces on a coarse lattice with jitter, so ends meet often, in
    // both directions, in two pens, with ties between several partners.
    std::uniform_int_distribution<int> lattice(0, 6), count(1, 4), pieces(2, 40), pen(1, 2);
    std::uniform_real_distribution<double> jitter(-4, 4);
    const int epsilon = (round % 3 + 1) * 5;
    CutPaths mine, reference;
    const int n = pieces(rng);
    for (int k = 0; k < n; ++k) {
      TPoints pts;
      const int m = count(rng) + 1;
      for (int v = 0; v < m; ++v)
        pts.push_back({lattice(rng) * 40 + static_cast<long double>(jitter(rng)),
                       lattice(rng) * 40 + static_cast<long double>(jitter(rng))});
      const auto c = static_cast<std::uint8_t>(pen(rng));
      const std::string name = "poly" + std::to_string(k);
      mine.push_back(Poly(pts, c, name));
      reference.push_back(Poly(pts, c, name));
    }
    const int expectedSearches = ReferenceJoinPaths(reference, epsilon, 10);
    ASSERT_EQ(JoinPaths(mine, epsilon, 10), expectedSearches) << "round " << round;
    ASSERT_EQ(mine.size(), reference.size()) << "round " << round;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      ASSERT_EQ(mine[i]->FName, reference[i]->FName) << "round " << round << " polygon " << i;
      ASSERT_EQ(mine[i]->closed, reference[i]->closed) << "round " << round << " polygon " << i;
      ASSERT_EQ(mine[i]->FColor, reference[i]->FColor) << "round " << round << " polygon " << i;
      ASSERT_TRUE(Equal(mine[i]->points, reference[i]->points))
          << "round " << round << " polygon " << i << "\n"
          << Text(mine[i]->points) << "\n"
          << Text(reference[i]->points);
    }
  }
}

// --- loop rotation -----------------------------------------------------------------

TPoints Square() {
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
  const TPoints loop = {{0, 0}, {10, 0}, {20, 5}, {20, 20}, {5, 25}, {-5, 10}, {0.5L, 0.5L}};
  const int c = static_cast<int>(loop.size());
  for (int k = -1; k <= c; ++k) {
    CutPath fast, stepped;
    fast.points = stepped.points = loop;
    RotateClosedPoly(fast, k);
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
  RotateBkd(square);
  EXPECT_POINTS(square.points, {{100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}});
  RotateFwd(square);
  EXPECT_POINTS(square.points, Square());
  CutPath empty;
  RotateBkd(empty);
  RotateFwd(empty);
  EXPECT_TRUE(empty.points.empty());
}

// --- sort orders ------------------------------------------------------------------

TEST(SortOrders, CompareColourThenLeftmostXThenFirstY) {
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
    CutPath P, Q;
    P.FColor = c.colorP;
    Q.FColor = c.colorQ;
    P.FMinx = c.minxP;
    Q.FMinx = c.minxQ;
    P.points = {{0, c.yP}};
    Q.points = {{0, c.yQ}};
    EXPECT_EQ(comparecolor(P, Q), c.color);
    EXPECT_EQ(comparemaxx(P, Q), c.maxx);
  }
  CutPath noPoints;
  EXPECT_EQ(comparemaxx(noPoints, noPoints), 0);
}

}  // namespace
