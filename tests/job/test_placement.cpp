// Vertex placement: the unplaced view the cut-job builder receives, the
// placed (mirrored, turned) view the preview receives, the bounds pass, and
// the builder calls of the print pass.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "job/placement.h"
#include "settings/app_settings.h"
#include "settings/job_settings.h"
#include "support/temp_dir.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kBlue = 0xFFFF0000;

class PlacementTest : public ::testing::Test {
 protected:
  PlacementTest() : settings_(dir_.File("settings.ini")) {
    settings_.originLocation = OlLr;  // no quarter turn
    builder_.settings = settings_.userDevMode;
  }

  // The placement under test, made with the settings as they are at its first use.
  Placement& Placed() {
    if (!placed_) placed_.emplace(JobSettingsOf(settings_).placement, &builder_);
    return *placed_;
  }

  void Move(long double x, long double y, std::uint32_t color = kRed) {
    Placed().ProcessPoint({x, y}, {1e6L, 1e6L}, {-1e6L, -1e6L}, {1e6L, -1e6L}, 0, color);
  }
  void Line(ExtendedPoint from, ExtendedPoint to, std::uint32_t color = kRed) {
    Placed().ProcessPoint(to, to, from, from, 1, color);
  }
  void Curve(ExtendedPoint from, ExtendedPoint c1, ExtendedPoint c2, ExtendedPoint to,
             std::uint32_t color = kRed) {
    Placed().ProcessPoint(to, c2, c1, from, 2, color);
  }

  // What the builder's path received, as "M x,y" / "L x,y" / "C x,y" items.
  std::vector<std::string> BuilderCalls() const {
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < builder_.path.Count(); ++i) {
      const ExtendedPathPoint p = builder_.path.GetPoint(i);
      const char* kind = p.kind == PathPointKind::MoveTo   ? "M "
                         : p.kind == PathPointKind::LineTo ? "L "
                                                           : "C ";
      calls.push_back(kind + ExtToStr(p.point.x, 4) + "," + ExtToStr(p.point.y, 4));
    }
    return calls;
  }

  TempDir dir_;
  AppSettings settings_;
  CutJobBuilder builder_;
  std::optional<Placement> placed_;
};

TEST(Rotate, IsAQuarterTurnAndThreeMakeTwoSeventy) {
  ExtendedPoint p{1, 2};
  Rotate(p);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, -1);
  Rotate(p);
  Rotate(p);
  EXPECT_EQ(p.x, -2);
  EXPECT_EQ(p.y, 1);
}

// The file point (1, -2) is (1, 2) once y is turned downwards; the placed view
// then mirrors first and turns after, while the unplaced view stays put.
TEST_F(PlacementTest, PlacedViewMirrorsThenTurnsByTheSettings) {
  struct Case {
    OriginCorner origin;
    std::int32_t flags;
    long double x, y;
  } cases[] = {
      {OlLr, 0, 1, 2},                           // no turn
      {OlUr, 0, 2, -1},                          // 90
      {OlLl, 0, -1, -2},                         // 180
      {OlUl, 0, -2, 1},                          // 270
      {OlUr, DMF_MIRRORX, 2, 1},                 // (-1, 2), then 90
      {OlLr, DMF_MIRRORY, 1, -2},                // y negated
      {OlLr, DMF_MIRRORX | DMF_MIRRORY, -1, -2}  // both
  };
  for (const Case& c : cases) {
    settings_.originLocation = c.origin;
    settings_.userDevMode.Flags = c.flags;
    placed_.reset();  // a fresh placement with this case's settings
    Move(1, -2);
    EXPECT_EQ(Placed().minValueR.x, c.x) << "origin " << c.origin << " flags " << c.flags;
    EXPECT_EQ(Placed().minValueR.y, c.y) << "origin " << c.origin << " flags " << c.flags;
    EXPECT_EQ(Placed().minvalue.x, 1);
    EXPECT_EQ(Placed().minvalue.y, 2);
  }
}

TEST_F(PlacementTest, BoundsCountControlPointsButAMoveOnlyByItsAnchor) {
  Move(5, 5);  // its far-away left/right/prev must not count
  EXPECT_EQ(Placed().minMaxState, TmmMinMax);
  EXPECT_EQ(Placed().minvalue.x, 5);
  EXPECT_EQ(Placed().maxValue.x, 5);
  EXPECT_EQ(Placed().minvalue.y, -5);
  EXPECT_EQ(Placed().maxValue.y, -5);

  Curve({5, 5}, {0, 40}, {30, -10}, {20, 5});  // controls stick out left, up and down
  EXPECT_EQ(Placed().minvalue.x, 0);
  EXPECT_EQ(Placed().maxValue.x, 30);
  EXPECT_EQ(Placed().minvalue.y, -40);
  EXPECT_EQ(Placed().maxValue.y, 10);
  EXPECT_EQ(Placed().vectorCount, 2);
  EXPECT_EQ(builder_.path.Count(), 0u) << "the bounds pass draws nothing";
  EXPECT_EQ(Placed().previewPath, nullptr);
}

TEST_F(PlacementTest, PrintPassSendsUnplacedPlotterUnitsFromTheLowestCorner) {
  settings_.originLocation = OlUr;  // turns the preview only
  // y 72 in the file is -72 before anything else; with -72 the lowest y it prints as 0.
  Move(0, 72);
  Line({0, 72}, {72, 0});
  Placed().minMaxState = TmmPrint;
  Move(0, 72);
  Line({0, 72}, {72, 0});
  EXPECT_EQ(BuilderCalls(), (std::vector<std::string>{"M 0,0", "L 1016,1016"}));
  EXPECT_EQ(Placed().vectorCount, 4) << "both passes count";
}

TEST_F(PlacementTest, AJobOfOneMoveHasNoExtentAndPrintsOneMoveToTheOrigin) {
  Move(30, 40);
  EXPECT_EQ(Placed().maxValue.x - Placed().minvalue.x, 0);
  EXPECT_EQ(Placed().maxValue.y - Placed().minvalue.y, 0);
  Placed().minMaxState = TmmPrint;
  Move(30, 40);
  EXPECT_EQ(BuilderCalls(), (std::vector<std::string>{"M 0,0"}));
}

TEST_F(PlacementTest, ACurveIsAPieceOfItsOwnEvenWhenItsControlsBarelyDiffer) {
  Move(0, 0);
  Curve({0, 0}, {0, 0}, {72, 1e-9L}, {72, 0});  // almost a straight line
  Placed().minMaxState = TmmPrint;
  Move(0, 0);
  Curve({0, 0}, {0, 0}, {72, 1e-9L}, {72, 0});
  // The curve, then a move to its end; never a line.
  EXPECT_EQ(BuilderCalls(),
            (std::vector<std::string>{"M 0,0", "M 0,0", "C 0,0", "C 1016,0", "C 1016,0", "M 1016,0"}));
  ASSERT_NE(Placed().previewPath, nullptr);
  std::vector<PathPointKind> kinds;
  for (std::size_t i = 0; i < Placed().previewPath->Count(); ++i)
    kinds.push_back(Placed().previewPath->GetPoint(i).kind);
  EXPECT_EQ(kinds, (std::vector<PathPointKind>{PathPointKind::MoveTo, PathPointKind::MoveTo,
                                               PathPointKind::CurveTo, PathPointKind::CurveTo,
                                               PathPointKind::CurveTo, PathPointKind::MoveTo}));
}

TEST_F(PlacementTest, PrintPassSetsThePenColourBeforeEveryRecordIncludingMoves) {
  Move(0, 0);
  Placed().minMaxState = TmmPrint;
  builder_.pencolor = 0;
  Move(0, 0, kBlue);
  EXPECT_EQ(builder_.pencolor, kBlue);
  Line({0, 0}, {10, 0}, kRed);
  EXPECT_EQ(builder_.pencolor, kRed);
  EXPECT_EQ(builder_.path.GetPoint(0).color, kBlue);
  EXPECT_EQ(builder_.path.GetPoint(1).color, kRed);
}

TEST_F(PlacementTest, DrawPassFillsOnlyThePreviewWithScaledPlacedPoints) {
  settings_.originLocation = OlUr;  // 90 degrees: (x, y) -> (y, -x)
  Move(0, 0);
  Line({0, 0}, {10, 20});
  Placed().scale = {2, 3};
  Placed().previewPath = std::make_unique<ExtendedPathData>();
  Placed().minMaxState = TmmDraw;
  Move(0, 0);
  Line({0, 0}, {10, 20});
  EXPECT_EQ(builder_.path.Count(), 0u);
  ASSERT_EQ(Placed().previewPath->Count(), 2u);
  // Unplaced (0, 0) and (10, -20) turn into (0, 0) and (-20, -10); the
  // placed minimum is (-20, -10).
  const ExtendedPathPoint move = Placed().previewPath->GetPoint(0);
  const ExtendedPathPoint line = Placed().previewPath->GetPoint(1);
  EXPECT_EQ(move.kind, PathPointKind::MoveTo);
  EXPECT_EQ(move.point.x, 40);
  EXPECT_EQ(move.point.y, 30);
  EXPECT_EQ(line.kind, PathPointKind::LineTo);
  EXPECT_EQ(line.point.x, 0);
  EXPECT_EQ(line.point.y, 0);
  EXPECT_EQ(line.color, kRed);
}

}  // namespace
