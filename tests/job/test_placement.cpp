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

class Placement : public ::testing::Test {
 protected:
  Placement() : settings(dir.file("settings.ini")) {
    settings.FOriginLocation = OL_LR;  // no quarter turn
    builder.settings = settings.UserDevMode;
  }

  // The placement under test, made with the settings as they are at its first use.
  TPlacement& Placed() {
    if (!placed) placed.emplace(JobSettingsOf(settings).placement, &builder);
    return *placed;
  }

  void Move(long double x, long double y, std::uint32_t color = kRed) {
    Placed().ProcessPoint({x, y}, {1e6L, 1e6L}, {-1e6L, -1e6L}, {1e6L, -1e6L}, 0, color);
  }
  void Line(TExtendedPoint from, TExtendedPoint to, std::uint32_t color = kRed) {
    Placed().ProcessPoint(to, to, from, from, 1, color);
  }
  void Curve(TExtendedPoint from, TExtendedPoint c1, TExtendedPoint c2, TExtendedPoint to,
             std::uint32_t color = kRed) {
    Placed().ProcessPoint(to, c2, c1, from, 2, color);
  }

  // What the builder's path received, as "M x,y" / "L x,y" / "C x,y" items.
  std::vector<std::string> BuilderCalls() const {
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < builder.path.Count(); ++i) {
      const TExtendedPathPoint p = builder.path.GetPoint(i);
      const char* kind = p.Kind == TPathPointKind::MoveTo   ? "M "
                         : p.Kind == TPathPointKind::LineTo ? "L "
                                                            : "C ";
      calls.push_back(kind + ExtToStr(p.Point.x, 4) + "," + ExtToStr(p.Point.y, 4));
    }
    return calls;
  }

  TTempDir dir;
  AppSettings settings;
  CutJobBuilder builder;
  std::optional<TPlacement> placed;
};

TEST(Rotate, IsAQuarterTurnAndThreeMakeTwoSeventy) {
  TExtendedPoint p{1, 2};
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
TEST_F(Placement, PlacedViewMirrorsThenTurnsByTheSettings) {
  struct Case {
    TOriginLocation origin;
    std::int32_t flags;
    long double x, y;
  } cases[] = {
      {OL_LR, 0, 1, 2},                           // no turn
      {OL_UR, 0, 2, -1},                          // 90
      {OL_LL, 0, -1, -2},                         // 180
      {OL_UL, 0, -2, 1},                          // 270
      {OL_UR, DMF_MIRRORX, 2, 1},                 // (-1, 2), then 90
      {OL_LR, DMF_MIRRORY, 1, -2},                // y negated
      {OL_LR, DMF_MIRRORX | DMF_MIRRORY, -1, -2}  // both
  };
  for (const Case& c : cases) {
    settings.FOriginLocation = c.origin;
    settings.UserDevMode.Flags = c.flags;
    placed.reset();  // a fresh placement with this case's settings
    Move(1, -2);
    EXPECT_EQ(Placed().MinValueR.x, c.x) << "origin " << c.origin << " flags " << c.flags;
    EXPECT_EQ(Placed().MinValueR.y, c.y) << "origin " << c.origin << " flags " << c.flags;
    EXPECT_EQ(Placed().Minvalue.x, 1);
    EXPECT_EQ(Placed().Minvalue.y, 2);
  }
}

TEST_F(Placement, BoundsCountControlPointsButAMoveOnlyByItsAnchor) {
  Move(5, 5);  // its far-away left/right/prev must not count
  EXPECT_EQ(Placed().MinMaxState, TMM_MinMax);
  EXPECT_EQ(Placed().Minvalue.x, 5);
  EXPECT_EQ(Placed().MaxValue.x, 5);
  EXPECT_EQ(Placed().Minvalue.y, -5);
  EXPECT_EQ(Placed().MaxValue.y, -5);

  Curve({5, 5}, {0, 40}, {30, -10}, {20, 5});  // controls stick out left, up and down
  EXPECT_EQ(Placed().Minvalue.x, 0);
  EXPECT_EQ(Placed().MaxValue.x, 30);
  EXPECT_EQ(Placed().Minvalue.y, -40);
  EXPECT_EQ(Placed().MaxValue.y, 10);
  EXPECT_EQ(Placed().FVectorCount, 2);
  EXPECT_EQ(builder.path.Count(), 0u) << "the bounds pass draws nothing";
  EXPECT_EQ(Placed().Path, nullptr);
}

TEST_F(Placement, PrintPassSendsUnplacedPlotterUnitsFromTheLowestCorner) {
  settings.FOriginLocation = OL_UR;  // turns the preview only
  // y 72 in the file is -72 before anything else; with -72 the lowest y it prints as 0.
  Move(0, 72);
  Line({0, 72}, {72, 0});
  Placed().MinMaxState = TMM_Print;
  Move(0, 72);
  Line({0, 72}, {72, 0});
  EXPECT_EQ(BuilderCalls(), (std::vector<std::string>{"M 0,0", "L 1016,1016"}));
  EXPECT_EQ(Placed().FVectorCount, 4) << "both passes count";
}

TEST_F(Placement, AJobOfOneMoveHasNoExtentAndPrintsOneMoveToTheOrigin) {
  Move(30, 40);
  EXPECT_EQ(Placed().MaxValue.x - Placed().Minvalue.x, 0);
  EXPECT_EQ(Placed().MaxValue.y - Placed().Minvalue.y, 0);
  Placed().MinMaxState = TMM_Print;
  Move(30, 40);
  EXPECT_EQ(BuilderCalls(), (std::vector<std::string>{"M 0,0"}));
}

TEST_F(Placement, ACurveIsAPieceOfItsOwnEvenWhenItsControlsBarelyDiffer) {
  Move(0, 0);
  Curve({0, 0}, {0, 0}, {72, 1e-9L}, {72, 0});  // almost a straight line
  Placed().MinMaxState = TMM_Print;
  Move(0, 0);
  Curve({0, 0}, {0, 0}, {72, 1e-9L}, {72, 0});
  // The curve, then a move to its end; never a line.
  EXPECT_EQ(BuilderCalls(),
            (std::vector<std::string>{"M 0,0", "M 0,0", "C 0,0", "C 1016,0", "C 1016,0", "M 1016,0"}));
  ASSERT_NE(Placed().Path, nullptr);
  std::vector<TPathPointKind> kinds;
  for (std::size_t i = 0; i < Placed().Path->Count(); ++i) kinds.push_back(Placed().Path->GetPoint(i).Kind);
  EXPECT_EQ(kinds, (std::vector<TPathPointKind>{TPathPointKind::MoveTo, TPathPointKind::MoveTo,
                                                TPathPointKind::CurveTo, TPathPointKind::CurveTo,
                                                TPathPointKind::CurveTo, TPathPointKind::MoveTo}));
}

TEST_F(Placement, PrintPassSetsThePenColourBeforeEveryRecordIncludingMoves) {
  Move(0, 0);
  Placed().MinMaxState = TMM_Print;
  builder.pencolor = 0;
  Move(0, 0, kBlue);
  EXPECT_EQ(builder.pencolor, kBlue);
  Line({0, 0}, {10, 0}, kRed);
  EXPECT_EQ(builder.pencolor, kRed);
  EXPECT_EQ(builder.path.GetPoint(0).color, kBlue);
  EXPECT_EQ(builder.path.GetPoint(1).color, kRed);
}

TEST_F(Placement, DrawPassFillsOnlyThePreviewWithScaledPlacedPoints) {
  settings.FOriginLocation = OL_UR;  // 90 degrees: (x, y) -> (y, -x)
  Move(0, 0);
  Line({0, 0}, {10, 20});
  Placed().Scale = {2, 3};
  Placed().Path = std::make_unique<TExtendedPathData>();
  Placed().MinMaxState = TMM_Draw;
  Move(0, 0);
  Line({0, 0}, {10, 20});
  EXPECT_EQ(builder.path.Count(), 0u);
  ASSERT_EQ(Placed().Path->Count(), 2u);
  // Unplaced (0, 0) and (10, -20) turn into (0, 0) and (-20, -10); the
  // placed minimum is (-20, -10).
  const TExtendedPathPoint move = Placed().Path->GetPoint(0);
  const TExtendedPathPoint line = Placed().Path->GetPoint(1);
  EXPECT_EQ(move.Kind, TPathPointKind::MoveTo);
  EXPECT_EQ(move.Point.x, 40);
  EXPECT_EQ(move.Point.y, 30);
  EXPECT_EQ(line.Kind, TPathPointKind::LineTo);
  EXPECT_EQ(line.Point.x, 0);
  EXPECT_EQ(line.Point.y, 0);
  EXPECT_EQ(line.color, kRed);
}

}  // namespace
