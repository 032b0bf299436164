#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cutjob/tiling.h"
#include "settings/app_settings.h"
#include "support/polygon_builder.h"

namespace {

CutterSettings TiledDev(std::int32_t tileDistance) {
  CutterSettings dev{};
  dev.Flags = DMF_SORTTILED;
  dev.dmTiled = tileDistance;
  return dev;
}

void ExpectPoint(const ExtendedPoint& p, long double x, long double y, double tolerance = 0) {
  EXPECT_NEAR(static_cast<double>(p.x), static_cast<double>(x), tolerance);
  EXPECT_NEAR(static_cast<double>(p.y), static_cast<double>(y), tolerance);
}

// The crossings of the split line lie within a unit of the vertices on it: the
// line is slanted by half a unit over the job's height.
constexpr double kNearLine = 1;

const JobBox kBox{0, -500, 6000, 500};

// A closed loop with two vertices on the line x = 1000 and reaching far past it.
std::vector<ExtendedPoint> Diamond(long double lineX, long double reach) {
  return {{0, 0}, {lineX, -500}, {reach, 0}, {lineX, 500}, {0, 0}};
}

TEST(SplitAtLine, ClosedLoopWithTwoCrossingsFallsIntoTwoPiecesFromTheLowerCrossing) {
  CutPaths polygons;
  polygons.push_back(MakePath("loop", Diamond(1000, 4000), 3, true));
  MeasurePathExtents(polygons);
  int counter = 0;
  SplitPathsAtLine(polygons, kBox, 1000, counter);

  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(counter, 2);
  const CutPath& first = *polygons[0];
  const CutPath& second = *polygons[1];
  EXPECT_EQ(first.name, "split0");
  EXPECT_EQ(second.name, "split1");
  for (const auto* piece : {&first, &second}) {
    EXPECT_FALSE(piece->closed);
    EXPECT_EQ(piece->color, 3);
  }
  // From the lower crossing back through the start (twice: the closing
  // vertex) to the upper one; then from there round to the lower one.
  ASSERT_EQ(first.points.size(), 5u);
  ExpectPoint(first.points[0], 1000, -500, kNearLine);
  ExpectPoint(first.points[1], 0, 0);
  ExpectPoint(first.points[2], 0, 0);
  ExpectPoint(first.points[3], 1000, 500);
  ExpectPoint(first.points[4], 1000, 500, kNearLine);
  ASSERT_EQ(second.points.size(), 4u);
  ExpectPoint(second.points[0], 1000, 500, kNearLine);
  ExpectPoint(second.points[1], 4000, 0);
  ExpectPoint(second.points[2], 1000, -500);
  ExpectPoint(second.points[3], 1000, -500, kNearLine);
}

TEST(SplitAtLine, ClosedLoopWithOneCrossingKeepsAllOfItInOnePiece) {
  // The upper side crosses the line away from any vertex: not a clean crossing.
  CutPaths polygons;
  polygons.push_back(MakePath("loop", {{0, 0}, {1000, -500}, {4000, 0}, {0, 500}, {0, 0}}, 1, true));
  MeasurePathExtents(polygons);
  int counter = 0;
  SplitPathsAtLine(polygons, kBox, 1000, counter);

  ASSERT_EQ(polygons.size(), 1u);
  const auto& pts = polygons[0]->points;
  ASSERT_EQ(pts.size(), 7u);
  ExpectPoint(pts[0], 1000, -500, kNearLine);
  ExpectPoint(pts[1], 0, 0);
  ExpectPoint(pts[2], 0, 0);
  ExpectPoint(pts[3], 0, 500);
  ExpectPoint(pts[4], 4000, 0);
  ExpectPoint(pts[5], 1000, -500);
  ExpectPoint(pts[6], 1000, -500, kNearLine);
  EXPECT_FALSE(polygons[0]->closed);
}

TEST(SplitAtLine, OpenFrameWhoseEndsMeetFallsIntoThreePiecesWalkedInReverse) {
  CutPaths polygons;
  polygons.push_back(MakePath(
      "frame", {{0, -500}, {0, 500}, {1000, 500}, {4000, 500}, {4000, -500}, {1000, -500}, {0, -500}}));
  MeasurePathExtents(polygons);
  int counter = 0;
  SplitPathsAtLine(polygons, kBox, 1000, counter);

  ASSERT_EQ(polygons.size(), 3u);
  const auto& a = polygons[0]->points;
  const auto& b = polygons[1]->points;
  const auto& c = polygons[2]->points;
  ASSERT_EQ(a.size(), 3u);
  ExpectPoint(a[0], 0, -500);
  ExpectPoint(a[1], 1000, -500);
  ExpectPoint(a[2], 1000, -500, kNearLine);
  ASSERT_EQ(b.size(), 5u);
  ExpectPoint(b[0], 1000, -500, kNearLine);
  ExpectPoint(b[1], 4000, -500);
  ExpectPoint(b[2], 4000, 500);
  ExpectPoint(b[3], 1000, 500);
  ExpectPoint(b[4], 1000, 500, kNearLine);
  ASSERT_EQ(c.size(), 3u);
  ExpectPoint(c[0], 1000, 500, kNearLine);
  ExpectPoint(c[1], 0, 500);
  ExpectPoint(c[2], 0, -500);
}

TEST(SplitAtLine, PathsReachingLessThanTwoInchesPastTheLineStayWholeAndInOrder) {
  CutPaths polygons;
  polygons.push_back(MakePath("short", Diamond(1000, 2000), 1, true));
  polygons.push_back(MakePath("long", Diamond(1000, 4000), 1, true));
  polygons.push_back(MakePath("elsewhere", {{5000, 0}, {5500, 0}}));
  MeasurePathExtents(polygons);
  int counter = 7;
  SplitPathsAtLine(polygons, kBox, 1000, counter);
  ASSERT_EQ(polygons.size(), 4u);
  EXPECT_EQ(polygons[0]->name, "short");
  EXPECT_EQ(polygons[1]->name, "elsewhere");
  EXPECT_EQ(polygons[2]->name, "split7");
  EXPECT_EQ(polygons[3]->name, "split8");
}

// --- choosing the boundary -------------------------------------------------

// Candidate lines for a tile starting at 0 with tile distance 3000: the first
// at 2250, then every 50.5; index 15 is the nominal boundary.
constexpr long double kFirstCandidate = 2250;
long double Candidate(int i) {
  return kFirstCandidate + 50.5L * i;
}

// A short horizontal cut that candidate i crosses away from any vertex.
std::unique_ptr<CutPath> Obstacle(int i) {
  const long double x = Candidate(i);
  return MakePath("obstacle" + std::to_string(i), {{x - 10, 0}, {x + 10, 0}});
}

CutPaths JobWithObstaclesExcept(std::vector<int> clean) {
  CutPaths polygons;
  polygons.push_back(MakePath("left end", {{0, -400}, {0, 400}}));
  polygons.push_back(MakePath("right end", {{20000, -400}, {20000, 400}}));
  for (int i = 0; i < kTileCandidates; ++i)
    if (std::find(clean.begin(), clean.end(), i) == clean.end()) polygons.push_back(Obstacle(i));
  MeasurePathExtents(polygons);
  return polygons;
}

TEST(TileBoundary, PicksTheCleanCandidateNearestTheNominalOneRightFirst) {
  struct Case {
    std::vector<int> clean;
    int chosen;
  };
  const Case cases[] = {
      {{0, 15}, 15},      // the nominal line crosses nothing
      {{0, 13, 18}, 13},  // nearer wins
      {{0, 12, 18}, 18},  // equal distance: the right-hand one
      {{0, 1, 29}, 29},   // far out, still within reach
      {{0, 30}, 15},      // index 30 is never chosen: all else equal, nominal
  };
  const JobBox box{0, -400, 20000, 400};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const CutPaths polygons = JobWithObstaclesExcept(c.clean);
    const std::optional<long double> boundary = FindTileBoundary(polygons, box, 0, 3000);
    ASSERT_TRUE(boundary.has_value());
    EXPECT_EQ(*boundary, Candidate(c.chosen));
  }
}

TEST(TileBoundary, TheWindowOnlyStartsAtACleanLine) {
  // Candidate 0 crosses something: the window moves on by one step.
  const CutPaths polygons =
      JobWithObstaclesExcept({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31});
  const std::optional<long double> boundary =
      FindTileBoundary(polygons, JobBox{0, -400, 20000, 400}, 0, 3000);
  ASSERT_TRUE(boundary.has_value());
  EXPECT_EQ(*boundary, Candidate(16));
}

TEST(TileBoundary, NoneWhenTheRestFitsInTheTile) {
  const CutPaths polygons = JobWithObstaclesExcept({});
  EXPECT_FALSE(FindTileBoundary(polygons, JobBox{0, -400, 3000, 400}, 0, 3000).has_value());
}

// --- the whole stage ---------------------------------------------------------

TEST(Tiling, AJobNoWiderThanATileIsLeftAlone) {
  CutPaths polygons;
  polygons.push_back(MakePath("loop", Diamond(1000, 4000), 1, true));
  SplitIntoTiles(polygons, JobBox{0, -500, 4000, 500}, TiledDev(4000));
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->name, "loop");
}

TEST(Tiling, SplitsAtTheChosenBoundary) {
  // Every candidate line crosses the loop away from a vertex, except the
  // nominal one, which passes through two of its vertices.
  const long double nominal = Candidate(kTileNominal);
  CutPaths polygons;
  polygons.push_back(MakePath("dot", {{0, 0}, {1, 0}}));
  polygons.push_back(
      MakePath("loop", {{2300, 0}, {nominal, -500}, {6000, 0}, {nominal, 500}, {2300, 0}}, 1, true));
  SplitIntoTiles(polygons, JobBox{0, -500, 6000, 500}, TiledDev(3000));
  ASSERT_EQ(polygons.size(), 3u);
  EXPECT_EQ(polygons[0]->name, "dot");
  EXPECT_EQ(polygons[1]->name, "split0");
  EXPECT_EQ(polygons[2]->name, "split1");
  ExpectPoint(polygons[1]->points.front(), nominal, -500, kNearLine);
}

TEST(Tiling, TileDistancesShorterThanTheSearchWindowEnd) {
  CutPaths polygons;
  for (int i = 0; i < 20; ++i) {
    const long double x = 1000.0L * i;
    polygons.push_back(
        MakePath("p" + std::to_string(i), {{x, 0}, {x + 700, 300}, {x + 300, 600}, {x, 0}}, 1, true));
  }
  for (std::int32_t tile : {-100000, -5000, 0, 100, 699, 700, 760}) {
    SCOPED_TRACE(tile);
    CutPaths copy = CopyPolygons(polygons);
    SplitIntoTiles(copy, JobBox{0, 0, 19700, 600}, TiledDev(tile));
    EXPECT_GE(copy.size(), polygons.size());
  }
}

TEST(Tiling, ABoxThatIsNotFiniteIsNotWalked) {
  CutPaths polygons;
  polygons.push_back(MakePath("p", {{0, 0}, {1e6L, 0}}));
  SplitIntoTiles(polygons, JobBox{0, 0, INFINITY, 10}, TiledDev(8128));
  SplitIntoTiles(polygons, JobBox{NAN, 0, 100, 10}, TiledDev(8128));
  EXPECT_EQ(polygons.size(), 1u);
}

}  // namespace
