/*
 * Checks how cut paths are prepared for sending: which way loops and lines run, which sort the
 * device flags select, the stable plain sorts, the greedy nearest-next orderings and the overcut
 * that stretches path ends. Small hand-built jobs pin single rules down with numbers that can be
 * traced by hand. Random jobs are ordered twice, once by OrderPolygons and once by
 * ReferenceGreedy, a full scan over every later path. The two results must agree path for path and
 * point for point. Dev and Names keep each test short, and every test builds its own CutPaths, so
 * no state carries from one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cutjob/greedy_order.h"
#include "cutjob/ordering.h"
#include "cutjob/overcut.h"
#include "geometry/polygon_order.h"
#include "geometry/polygon_rotation.h"
#include "settings/app_settings.h"
#include "support/polygon_builder.h"

namespace {

// Value-initializes every other setting, so a test's outcome depends only on the flags it passes.
CutterSettings Dev(std::int32_t flags) {
  CutterSettings dev{};
  dev.Flags = flags;
  return dev;
}

// Joins the names with single spaces so a whole order compares as one string, e.g. "a b far"; an
// empty list gives an empty string.
std::string Names(const CutPaths& polygons) {
  std::string names;
  for (const auto& p : polygons) names += (names.empty() ? "" : " ") + p->name;
  return names;
}

// ---------------------------------------------------------------------------
// Loop direction

const std::vector<ExtendedPoint> kSquareCcw{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
// Both squares start and close at the origin; kSquareCw is kSquareCcw traversed backwards, and
// PathTurn gives +3π/2 for the first and −3π/2 for the second.
const std::vector<ExtendedPoint> kSquareCw{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};

// reverse ends up true only where the drawn direction disagrees with the requested one. Open paths
// are judged as well: with clockwise requested, a left-turning open corner and a line running
// toward −x are flipped. A straight path, a single point, or no loop flag at all leaves reverse
// false.
TEST(LoopDirection, LoopsAndLinesRunTheChosenWay) {
  struct Case {
    const char* what;
    std::vector<ExtendedPoint> points;
    std::int32_t flag;
    bool reversed;
  };
  const Case cases[] = {
      {"ccw square, clockwise", kSquareCcw, DMF_LOOPCW, true},
      {"cw square, clockwise", kSquareCw, DMF_LOOPCW, false},
      {"ccw square, counterclockwise", kSquareCcw, DMF_LOOPCCW, false},
      {"cw square, counterclockwise", kSquareCw, DMF_LOOPCCW, true},
      {"open ccw corner, clockwise", {{0, 0}, {100, 0}, {100, 100}}, DMF_LOOPCW, true},
      {"line toward -x, clockwise", {{100, 0}, {0, 0}}, DMF_LOOPCW, true},
      {"line toward +x, clockwise", {{0, 0}, {100, 0}}, DMF_LOOPCW, false},
      {"vertical line, counterclockwise", {{0, 0}, {0, 100}}, DMF_LOOPCCW, true},
      {"line toward -x, counterclockwise", {{100, 0}, {0, 0}}, DMF_LOOPCCW, false},
      {"straight three points", {{0, 0}, {50, 0}, {100, 0}}, DMF_LOOPCW, false},
      {"straight three points", {{0, 0}, {50, 0}, {100, 0}}, DMF_LOOPCCW, false},
      {"single point", {{5, 5}}, DMF_LOOPCCW, false},
      {"ccw square, no loop control", kSquareCcw, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CutPaths polygons;
    polygons.push_back(MakePath("p", c.points));
    SetLoopDirection(polygons, Dev(c.flag));
    EXPECT_EQ(polygons[0]->reverse, c.reversed);
  }
}

TEST(LoopDirection, TurnLeavesOutTheClosingVertex) {
  // Three turns of a square, not four: the closing vertex does not count.
  CutPath square;
  square.points = kSquareCcw;
  // Each corner adds π/2, and without the closing vertex there are three of them: 3π/2 ≈ 4.712.
  // The sign gives the direction, and the 1e-12 tolerance allows only rounding.
  EXPECT_NEAR(static_cast<double>(PathTurn(square)), 3 * M_PI / 2, 1e-12);
  square.points = kSquareCw;
  EXPECT_NEAR(static_cast<double>(PathTurn(square)), -3 * M_PI / 2, 1e-12);
}

// ---------------------------------------------------------------------------
// Sort method and the plain sorts

TEST(SortMethod, FirstMatchingFlagWins) {
  // The flags are tried in a fixed priority: tiled, closest, distance, distance without colour,
  // then increasing x. Each line pairs the winner with a lower flag to show that the lower one is
  // ignored, and a flag outside the set gives SmNone.
  EXPECT_EQ(SortMethodOf(Dev(DMF_SORTTILED | DMF_SORTCLOSEST | DMF_SORTINCX)), SmTiled);
  EXPECT_EQ(SortMethodOf(Dev(DMF_SORTCLOSEST | DMF_SORTDISTANCE)), SmClosest);
  EXPECT_EQ(SortMethodOf(Dev(DMF_SORTDISTANCE | DMF_SORTDISTNOCOLOR)), SmDistance);
  EXPECT_EQ(SortMethodOf(Dev(DMF_SORTDISTNOCOLOR | DMF_SORTINCX)), SmDistNoColor);
  EXPECT_EQ(SortMethodOf(Dev(DMF_SORTINCX)), SmIncX);
  EXPECT_EQ(SortMethodOf(Dev(DMF_LOOPCW)), SmNone);
}

TEST(PlainSorts, IncreasingXSortsByColourThenLeftmostXThenFirstY) {
  CutPaths polygons;
  polygons.push_back(MakePath("orange", {{0, 0}, {1, 1}}, 8));
  polygons.push_back(MakePath("right", {{300, 0}, {250, 9}}));
  polygons.push_back(MakePath("left", {{150, 5}, {100, 0}}));
  polygons.push_back(MakePath("lowTie", {{100, -3}, {150, 0}}));
  polygons.push_back(MakePath("equalA", {{200, 7}, {250, 0}}));
  polygons.push_back(MakePath("equalB", {{200, 7}, {220, 0}}));
  const JobBox box;
  // Traced: orange has colour 8 and goes last. lowTie and left share leftmost x 100 and split on
  // first y, −3 before 5. equalA and equalB tie on all three keys. right's leftmost x is 250.
  OrderPolygons(polygons, box, Dev(DMF_SORTINCX));
  // Same colour, same leftmost x, same first y: drawing order is kept.
  EXPECT_EQ(Names(polygons), "lowTie left equalA equalB right orange");
  // minx is the smallest x rather than the first: left's first point is at x 150 but its minx is
  // 100.
  EXPECT_EQ(polygons[1]->minx, 100);
}

TEST(PlainSorts, TiledMeasuresBothExtentsAndKeepsEqualPathsInOrder) {
  CutPaths polygons;
  // Forty identical segments alternate colours 0 and 1; only a stable sort keeps each colour's
  // paths in drawing order.
  for (int i = 0; i < 40; ++i)
    polygons.push_back(MakePath("p" + std::to_string(i), {{0, 0}, {10, 0}}, i % 2));
  polygons.push_back(MakePath("first", {{-5, 0}, {70, 0}}, 0));
  // first shares colour 0 with the even paths and differs only in extent (x −5 to 70), yet it
  // comes before all of them with maxx filled in as 70. The even paths of colour 0 follow, then
  // the odd paths of colour 1.
  OrderPolygons(polygons, JobBox{}, Dev(DMF_SORTTILED));
  EXPECT_EQ(polygons[0]->name, "first");
  EXPECT_EQ(polygons[0]->maxx, 70);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(polygons[i]->name, "p" + std::to_string(2 * (i - 1)));
  for (int i = 21; i <= 40; ++i) EXPECT_EQ(polygons[i]->name, "p" + std::to_string(2 * (i - 21) + 1));
}

TEST(PlainSorts, NoneSortsStablyByColourOnlyWithMultiplePens) {
  auto make = [] {
    CutPaths polygons;
    const std::uint8_t colours[] = {2, 0, 2, 1, 0};
    for (int i = 0; i < 5; ++i) polygons.push_back(MakePath("p" + std::to_string(i), {{0, 0}}, colours[i]));
    return polygons;
  };
  CutPaths single = make();
  OrderPolygons(single, JobBox{}, Dev(0));
  EXPECT_EQ(Names(single), "p0 p1 p2 p3 p4");
  // With DMF_MULTIPEN a stable sort by colour turns colours 2,0,2,1,0 into p1 p4 (colour 0), p3
  // (colour 1), then p0 p2 (colour 2); without it the order is left as drawn.
  CutPaths multi = make();
  OrderPolygons(multi, JobBox{}, Dev(DMF_MULTIPEN));
  EXPECT_EQ(Names(multi), "p1 p4 p3 p0 p2");
}

// ---------------------------------------------------------------------------
// Greedy methods

TEST(Greedy, EqualDistanceKeepsTheEarlierPath) {
  CutPaths polygons;
  polygons.push_back(MakePath("far", {{500, 500}, {600, 600}}));
  polygons.push_back(MakePath("a", {{0, 100}, {0, 200}}));
  polygons.push_back(MakePath("b", {{100, 0}, {200, 0}}));
  // The cut starts at (minX, minY) = (0, 0). a and b both start 100 away, so the earlier a wins
  // the tie. From a's end (0, 200), b's start is about 224 away and far's about 583.
  OrderPolygons(polygons, JobBox{0, 0, 600, 600}, Dev(DMF_SORTDISTANCE));
  EXPECT_EQ(Names(polygons), "a b far");
}

TEST(Greedy, ReversedPathsStartAndEndAtTheirOtherEnds) {
  CutPaths polygons;
  // Read forward, y would start beyond z's start; reversed it starts right
  // where x ends.
  polygons.push_back(MakePath("x", {{10, 0}, {1000, 0}}));
  polygons.push_back(MakePath("y", {{2000, 2000}, {1005, 0}}));
  polygons[1]->reverse = true;
  polygons.push_back(MakePath("z", {{1990, 1990}, {0, 0}}));
  // From (0, 0), x starts 10 away. From x's end (1000, 0), reversed y starts at (1005, 0), 5 away,
  // while z's start is about 2223 away. y then ends at (2000, 2000), close to z's start.
  OrderPolygons(polygons, JobBox{}, Dev(DMF_SORTDISTNOCOLOR));
  EXPECT_EQ(Names(polygons), "x y z");
}

TEST(Greedy, MultiplePensPlaceEveryColourBeforeTheNext) {
  CutPaths polygons;
  polygons.push_back(MakePath("c2near", {{1, 1}, {2, 2}}, 2));
  polygons.push_back(MakePath("c1far", {{900, 900}, {901, 901}}, 1));
  polygons.push_back(MakePath("c1near", {{5, 5}, {6, 6}}, 1));
  // With several pens the colour-aware method first groups the paths by colour (1 before 2) and
  // then orders greedily inside each group, so the nearby colour-2 path still comes last.
  OrderPolygons(polygons, JobBox{}, Dev(DMF_SORTDISTANCE | DMF_MULTIPEN));
  EXPECT_EQ(Names(polygons), "c1near c1far c2near");
  // Distance No Color ignores the colours (and sorts nothing by them).
  OrderPolygons(polygons, JobBox{}, Dev(DMF_SORTDISTNOCOLOR | DMF_MULTIPEN));
  EXPECT_EQ(Names(polygons), "c2near c1near c1far");
}

TEST(Greedy, SinglePenScanStopsAtAnOrangePath) {
  CutPaths polygons;
  polygons.push_back(MakePath("far", {{900, 900}, {901, 901}}));
  polygons.push_back(MakePath("orange", {{500, 500}, {501, 501}}, 8));
  polygons.push_back(MakePath("near", {{1, 1}, {2, 2}}));
  // With a single pen, the scan for the next path stops at the first path of another colour, as
  // ReferenceGreedy does with stopAtColor. far cannot look past orange, and orange cannot look
  // past near, so the drawn order stands even though near is closest to the start.
  OrderPolygons(polygons, JobBox{}, Dev(DMF_SORTDISTANCE));
  EXPECT_EQ(Names(polygons), "far orange near");
}

TEST(Greedy, ClosestPointStartsAClosedLoopAtItsNearestVertex) {
  CutPaths polygons;
  polygons.push_back(MakePath("square", {{100, 100}, {200, 100}, {200, 10}, {100, 10}, {100, 100}}, 1, true));
  // From (150, 0), the vertices (200, 10) and (100, 10) tie at about 51. The earlier one, index 2,
  // wins, and the loop is rotated to start and close there, so (100, 10) follows it.
  OrderPolygons(polygons, JobBox{150, 0, 300, 300}, Dev(DMF_SORTCLOSEST));
  const auto& pts = polygons[0]->points;
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts[0].x, 200);
  EXPECT_EQ(pts[0].y, 10);
  EXPECT_EQ(pts[4].x, 200);
  EXPECT_EQ(pts[4].y, 10);
  EXPECT_EQ(pts[1].x, 100);
  EXPECT_EQ(pts[1].y, 10);
}

TEST(Greedy, ClosestPointMeasuresOpenPathsAtTheirStart) {
  CutPaths polygons;
  // The open path passes the corner closely, but starts far away.
  polygons.push_back(MakePath("open", {{1000, 0}, {1, 1}}));
  polygons.push_back(MakePath("loop", {{50, 50}, {60, 50}, {60, 60}, {50, 50}}, 1, true));
  // The open path is measured at its start (1000, 0), 1000 away. The loop is measured at its
  // nearest vertex (50, 50), about 71 away, so the loop goes first.
  OrderPolygons(polygons, JobBox{}, Dev(DMF_SORTCLOSEST));
  EXPECT_EQ(Names(polygons), "loop open");
}

// The ordering as a plain scan over every later path: the reference the fast
// form must match exactly, including ties and the order of the rest.
void ReferenceGreedy(CutPaths& polygons, ExtendedPoint current, GreedyMetric metric, bool stopAtColor) {
  // Straight-line distance from the current tool position, which the outer loop moves to the end
  // of each chosen path.
  auto pointDistance = [&](const ExtendedPoint& p) {
    return std::sqrt((p.x - current.x) * (p.x - current.x) + (p.y - current.y) * (p.y - current.y));
  };
  // Returns the distance and reports through vertex where a loop should start. An empty path gives
  // infinity, so it never beats a path with points. Under the closest-vertex metric a closed loop
  // gives its nearest vertex, the closing one included and the earliest on ties. Every other case
  // uses CutStartPoint, the end the cut begins from.
  auto dist = [&](const CutPath& p, int& vertex) {
    vertex = 0;
    if (p.points.empty()) return std::numeric_limits<long double>::infinity();
    if (metric == GmClosestVertex && p.closed) {
      vertex = 0;
      long double best = pointDistance(p.points[0]);
      for (std::size_t i = 1; i < p.points.size(); ++i) {
        if (pointDistance(p.points[i]) < best) {
          best = pointDistance(p.points[i]);
          vertex = static_cast<int>(i);
        }
      }
      return best;
    }
    vertex = 0;
    return pointDistance(CutStartPoint(p));
  };
  // Selection by swapping: for each position b, every later path is compared and a strictly nearer
  // one is swapped in. Ties therefore keep the path met first, and the displaced path takes the
  // winner's old slot, which fixes the order of the rest as well. Every comparison with a NaN
  // distance is false, so such a path is never swapped in, and one already at b is never replaced.
  for (std::size_t b = 0; b < polygons.size(); ++b) {
    int bestVertex = 0;
    long double best = dist(*polygons[b], bestVertex);
    for (std::size_t c = b + 1; c < polygons.size(); ++c) {
      // With stopAtColor the scan never looks past the current run of one colour; the callers that
      // need whole colour groups sort by colour first.
      if (stopAtColor && polygons[c]->color != polygons[b]->color) break;
      int vertex = 0;
      const long double d = dist(*polygons[c], vertex);
      if (d < best) {
        std::swap(polygons[b], polygons[c]);
        best = d;
        bestVertex = vertex;
      }
    }
    CutPath& chosen = *polygons[b];
    // An empty path has no end point, so the tool position carries over to the next choice.
    if (chosen.points.empty()) continue;
    // Only the chosen loop is rotated, to the vertex recorded for it, before its end becomes the
    // new position.
    if (metric == GmClosestVertex && chosen.closed) RotateClosedPoly(chosen, bestVertex);
    current = CutEndPoint(chosen);
  }
}

// Points on a grid of (grid + 1)^2 places, spaced step apart from origin.
// Small grids give many equal distances; a far origin with a fine step gives
// distances that single precision cannot tell apart; a huge origin puts the
// coordinates beyond what single precision can bound at all.
struct Grid {
  int size;
  long double origin = 0, step = 1;
};

// Each path has 1 to 6 grid points. A path with 3 or more points is closed three times in four,
// with its first point repeated at the end. Colours are 0–3 when manyColours is set, and otherwise
// 8 one time in four and 1 the rest. A quarter of the paths start reversed. The generator is drawn
// in a fixed order, so a seed fixes the job.
CutPaths RandomJob(std::mt19937& rng, int count, Grid grid, bool manyColours) {
  std::uniform_int_distribution<int> coord(0, grid.size), len(1, 6), coin(0, 3), colour(0, 3);
  CutPaths polygons;
  for (int i = 0; i < count; ++i) {
    std::vector<ExtendedPoint> points;
    const int n = len(rng);
    for (int k = 0; k < n; ++k)
      points.push_back({grid.origin + grid.step * coord(rng), grid.origin + grid.step * coord(rng)});
    const bool closed = n >= 3 && coin(rng) != 0;
    if (closed) points.push_back(points.front());
    std::uint8_t c = manyColours ? static_cast<std::uint8_t>(colour(rng)) : (coin(rng) == 0 ? 8 : 1);
    auto p = MakePath("p" + std::to_string(i), std::move(points), c, closed);
    p->reverse = coin(rng) == 0;
    polygons.push_back(std::move(p));
  }
  return polygons;
}

// Compares the name order first, then every point exactly, so the rotation chosen for each loop
// must match as well. A fatal assert ends only this helper, which is why the callers check
// HasFatalFailure.
void ExpectSameJob(const CutPaths& a, const CutPaths& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i]->name, b[i]->name) << "at position " << i;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i]->points.size(), b[i]->points.size());
    for (std::size_t k = 0; k < a[i]->points.size(); ++k) {
      ASSERT_EQ(a[i]->points[k].x, b[i]->points[k].x) << a[i]->name;
      ASSERT_EQ(a[i]->points[k].y, b[i]->points[k].y) << a[i]->name;
    }
  }
}

TEST(Greedy, MatchesAFullScanIncludingTies) {
  std::mt19937 rng(1234);
  const std::int32_t methods[] = {DMF_SORTCLOSEST, DMF_SORTDISTANCE, DMF_SORTDISTNOCOLOR};
  const Grid grids[] = {{4}, {30}, {5000}, {50, 1e7L, 1.0L / 1024}, {50, 1e16L, 1}};
  // 150 rounds vary the count from 1 to 120, cycle through the five grids and alternate many
  // colours with the 1-and-8 mix. Each job is ordered by all three greedy methods, with and
  // without several pens.
  for (int round = 0; round < 150; ++round) {
    const int count = 1 + round % 120;
    const Grid grid = grids[round % 5];
    const bool manyColours = round % 2 == 0;
    const CutPaths job = RandomJob(rng, count, grid, manyColours);
    for (std::int32_t method : methods) {
      for (bool multipen : {false, true}) {
        SCOPED_TRACE("round " + std::to_string(round) + " method " + std::to_string(method) +
                     (multipen ? " multipen" : ""));
        const CutterSettings dev = Dev(method | (multipen ? DMF_MULTIPEN : 0));
        // The fast form is handed the box, and the reference is started from that box's (minX,
        // minY).
        const JobBox box{grid.origin - 3, grid.origin - 7, 0, 0};
        CutPaths fast = CopyPolygons(job);
        OrderPolygons(fast, box, dev);

        CutPaths reference = CopyPolygons(job);
        // Colour-aware methods always stop the scan at a change of colour. With several pens they
        // are also stably sorted by CompareColor first, so each colour forms a single run;
        // Distance No Color does neither.
        if (multipen && method != DMF_SORTDISTNOCOLOR)
          std::stable_sort(reference.begin(), reference.end(),
                           [](const auto& a, const auto& b) { return CompareColor(*a, *b) < 0; });
        ReferenceGreedy(reference, {box.minX, box.minY},
                        method == DMF_SORTCLOSEST ? GmClosestVertex : GmStartPoint,
                        method != DMF_SORTDISTNOCOLOR);
        ExpectSameJob(fast, reference);
        // Stops at the first mismatch so that one bad round does not bury the log in follow-on
        // failures.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(Greedy, MatchesAFullScanOnALargeJob) {
  std::mt19937 rng(99);
  // 2000 paths, first on a dense grid full of equal distances, then on a sparse one. Colours are
  // the single-pen mix of 1 and 8, so the closest method's scan breaks at each orange run.
  for (Grid grid : {Grid{60}, Grid{100000}}) {
    const CutPaths job = RandomJob(rng, 2000, grid, false);
    for (std::int32_t method : {DMF_SORTCLOSEST, DMF_SORTDISTNOCOLOR}) {
      CutPaths fast = CopyPolygons(job);
      OrderPolygons(fast, JobBox{}, Dev(method));
      CutPaths reference = CopyPolygons(job);
      ReferenceGreedy(reference, {0, 0}, method == DMF_SORTCLOSEST ? GmClosestVertex : GmStartPoint,
                      method != DMF_SORTDISTNOCOLOR);
      ExpectSameJob(fast, reference);
    }
  }
}

// Loops of 3 to 40 vertices (up to five groups of eight) around random
// centres, some drawn the other way round, and open paths between them.
CutPaths LoopJob(std::mt19937& rng, int count) {
  std::uniform_real_distribution<double> centre(0, 20000), radius(5, 400), turn(0, 6.28);
  std::uniform_int_distribution<int> vertices(3, 40), coin(0, 5);
  CutPaths polygons;
  for (int i = 0; i < count; ++i) {
    const long double cx = centre(rng), cy = centre(rng), r = radius(rng), a0 = turn(rng);
    const int n = vertices(rng);
    std::vector<ExtendedPoint> points;
    for (int k = 0; k < n; ++k)
      points.push_back({cx + r * std::cos(a0 + 6.28L * k / n), cy + r * std::sin(a0 + 6.28L * k / n)});
    // Five paths in six are closed, and one in six starts reversed.
    const bool closed = coin(rng) != 0;
    if (closed) points.push_back(points.front());
    auto p = MakePath("p" + std::to_string(i), std::move(points), 1, closed);
    p->reverse = coin(rng) == 0;
    polygons.push_back(std::move(p));
  }
  return polygons;
}

// Exactly equal distances may turn up only late in a run: a copy of a path
// (artwork exported twice) is as near as the path itself once the cut gets
// there, and a path without points is as far as another one. The order must
// still be the scan's.
TEST(Greedy, MatchesAFullScanWhenEqualDistancesTurnUpLate) {
  struct Case {
    const char* name;
    int copies;   // copies of random paths, appended at the end
    int empties;  // paths without points, appended at the end
  };
  const Case cases[] = {
      {"no ties", 0, 0}, {"copies", 3, 0}, {"one empty path", 0, 1}, {"two empty paths", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reseeding in every case makes the 1500 base paths identical across cases, so only the
    // appended copies or empty paths differ.
    std::mt19937 rng(7);
    CutPaths job = LoopJob(rng, 1500);
    for (int i = 0; i < c.copies; ++i) {
      // The copy keeps every point but gets its own name, so ExpectSameJob can tell which of the
      // pair was placed where.
      auto copy = std::make_unique<CutPath>(*job[static_cast<std::size_t>(rng() % job.size())]);
      copy->name += "-copy" + std::to_string(i);
      job.push_back(std::move(copy));
    }
    for (int i = 0; i < c.empties; ++i) job.push_back(MakePath("empty" + std::to_string(i), {}));
    for (std::int32_t method : {DMF_SORTCLOSEST, DMF_SORTDISTNOCOLOR}) {
      CutPaths fast = CopyPolygons(job);
      OrderPolygons(fast, JobBox{}, Dev(method));
      CutPaths reference = CopyPolygons(job);
      ReferenceGreedy(reference, {0, 0}, method == DMF_SORTCLOSEST ? GmClosestVertex : GmStartPoint, false);
      ExpectSameJob(fast, reference);
      if (HasFatalFailure()) return;
    }
  }
}

// Only survival is checked here: each method must hand back as many paths as it was given, from a
// mix of NaN and infinite starts, a loop with NaN vertices and an empty path.
TEST(Greedy, CoordinatesThatAreNotNumbersNeitherCrashNorWin) {
  const long double nan = std::nanl("");
  const long double inf = INFINITY;
  CutPaths polygons;
  polygons.push_back(MakePath("nanStart", {{nan, 0}, {5, 5}}));
  polygons.push_back(MakePath("far", {{100, 100}, {200, 200}}));
  polygons.push_back(MakePath("inf", {{inf, 0}, {1, 1}}));
  polygons.push_back(MakePath("loop", {{nan, nan}, {3, 3}, {4, 4}, {nan, nan}}, 1, true));
  polygons.push_back(MakePath("empty", {}));
  polygons.push_back(MakePath("near", {{1, 1}, {2, 2}}));
  for (std::int32_t method : {DMF_SORTCLOSEST, DMF_SORTDISTANCE, DMF_SORTDISTNOCOLOR}) {
    CutPaths fast = CopyPolygons(polygons);
    OrderPolygons(fast, JobBox{}, Dev(method));
    EXPECT_EQ(fast.size(), polygons.size());
  }
}

// ---------------------------------------------------------------------------
// Overcut

void ExpectNear(const ExtendedPoint& p, long double x, long double y) {
  EXPECT_NEAR(static_cast<double>(p.x), static_cast<double>(x), 1e-12);
  EXPECT_NEAR(static_cast<double>(p.y), static_cast<double>(y), 1e-12);
}

TEST(Overcut, ExtendsBothEndsByHalfTheOvercut) {
  CutPath line;
  line.points = {{0, 0}, {100, 0}};
  // Half of 40 goes on each end, along that end's own segment: (0, 0) moves back to (−20, 0) and
  // (100, 0) on to (120, 0).
  std::vector<ExtendedPoint> pts = CutPoints(line, {0, 0}, 40);
  ASSERT_EQ(pts.size(), 2u);
  ExpectNear(pts[0], -20, 0);
  ExpectNear(pts[1], 120, 0);

  // Reversed, in job coordinates, with an odd overcut (half of it exactly).
  line.reverse = true;
  // The second argument is subtracted from every point. Reversed, the cut runs from (100, 0) to
  // (0, 0), which become (90, 5) and (−10, 5), and 20.5 is then added beyond each end.
  pts = CutPoints(line, {10, -5}, 41);
  ExpectNear(pts[0], 90 + 20.5, 5);
  ExpectNear(pts[1], -10 - 20.5, 5);
}

TEST(Overcut, FollowsTheFirstAndLastSegmentsOfALongerPath) {
  CutPath path;
  path.points = {{0, 0}, {0, 50}, {30, 90}, {30, 60}};
  // Only the two end points move, each along its own end segment. The first segment runs +y, so
  // the start goes to (0, −10). The last runs −y from (30, 90), so the end goes to (30, 50). The
  // inner vertices stay where they are.
  const std::vector<ExtendedPoint> pts = CutPoints(path, {0, 0}, 20);
  ASSERT_EQ(pts.size(), 4u);
  ExpectNear(pts[0], 0, -10);
  ExpectNear(pts[1], 0, 50);
  ExpectNear(pts[2], 30, 90);
  ExpectNear(pts[3], 30, 50);
}

TEST(Overcut, ShortSegmentsAndOnePointPathsAreNotExtended) {
  CutPath path;
  path.points = {{0, 0}, {3, 0}, {50, 0}, {50, 2}};
  // An end segment of length 3 or less is left alone: here the first is exactly 3 and the last is
  // 2. A first segment of 3.001, below, is extended by the full 20.
  std::vector<ExtendedPoint> pts = CutPoints(path, {0, 0}, 40);
  ExpectNear(pts[0], 0, 0);   // first segment exactly 3: not moved
  ExpectNear(pts[3], 50, 2);  // last segment 2: not moved

  path.points = {{0, 0}, {3.001L, 0}, {10, 0}};
  pts = CutPoints(path, {0, 0}, 40);
  ExpectNear(pts[0], -20, 0);

  // A single point has no segment to follow, so it is only shifted: (7, 8) − (1, 1) = (6, 7).
  path.points = {{7, 8}};
  pts = CutPoints(path, {1, 1}, 40);
  ASSERT_EQ(pts.size(), 1u);
  ExpectNear(pts[0], 6, 7);

  path.points = {{0, 0}, {100, 0}};
  pts = CutPoints(path, {0, 0}, 0);
  ExpectNear(pts[0], 0, 0);
  ExpectNear(pts[1], 100, 0);
}

TEST(Overcut, TwoPointEndIsMeasuredFromTheMovedStart) {
  // A negative overcut pulls the start forward onto the end point, which then
  // lies within 3 of it and stays where it is.
  CutPath line;
  line.points = {{0, 0}, {10, 0}};
  // Half of −20 is −10, which moves the start 10 toward the end and lands it exactly on (10, 0),
  // zero away from the end point.
  const std::vector<ExtendedPoint> pts = CutPoints(line, {0, 0}, -20);
  ExpectNear(pts[0], 10, 0);
  ExpectNear(pts[1], 10, 0);
}

}  // namespace
