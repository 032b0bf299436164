// The cutter command language: number forms and every command the job text
// is built from, checked line by line.

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cutjob/command_text.h"
#include "cutjob/settings_corrections.h"
#include "settings/app_settings.h"

namespace {

using Lines = std::vector<std::string>;

// Returns the cutter settings as DefaultProperties leaves them, by value, so each test case
// changes its own copy and starts from the same defaults.
CutterSettings DefaultDev() {
  AppSettings o("unused.ini", ScreenSize{1024, 768});
  o.DefaultProperties();
  return o.userDevMode;
}

// Builds one path on the heap with color 1 and forward order unless told otherwise; the
// CuttingPasses tests push these into CutPaths.
std::unique_ptr<CutPath> Poly(std::vector<ExtendedPoint> points, std::uint8_t color = 1,
                              bool reverse = false) {
  auto p = std::make_unique<CutPath>();
  p->points = std::move(points);
  p->color = color;
  p->reverse = reverse;
  return p;
}

// --- number forms --------------------------------------------------------------

struct NumberCase {
  long double value;
  // Expected FormC4 text: at most four decimals, trailing zeros and a bare point trimmed.
  const char* c4;
  const char* c0;  // nullptr: not checked (no cutter command writes it)
};

// Worked cases: FormC4 gives 1.23456 as 1.2346, and 0.00004 and 5e-11 as 0 because they round away
// below the fourth decimal. FormC0 rounds to a whole number, so 123.5 gives 124, 500.6 gives 501
// and 203.4 gives 203.
TEST(CommandNumbers, FixedPointFormsRoundAndTrim) {
  const NumberCase cases[] = {
      {123.5L, "123.5", "124"},  {100.0L, "100", "100"}, {-0.25L, "-0.25", nullptr}, {0.00004L, "0", "0"},
      {1.23456L, "1.2346", "1"}, {-2, "-2", "-2"},       {203.4L, "203.4", "203"},   {500.6L, "500.6", "501"},
      {120, "120", "120"},       {5e-11L, "0", "0"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(FormC4(c.value), c.c4) << static_cast<double>(c.value);
    if (c.c0) {
      EXPECT_EQ(FormC0(c.value), c.c0) << static_cast<double>(c.value);
    }
  }
}

TEST(CommandNumbers, DecimalPointWhateverTheLocale) {
  // The name is copied into a std::string because a later setlocale call may overwrite the
  // returned text. It falls back to "C" if setlocale returns null.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no comma-decimal locale installed";
  const std::string c4 = FormC4(10.5L);
  const std::string c0 = FormC0(1234.5678L);
  // The locale is restored before the checks, so later tests run under the saved locale whatever
  // these results are.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(c4, "10.5");
  EXPECT_EQ(c0, "1235");
}

TEST(CommandNumbers, IntegersAndSpeeds) {
  EXPECT_EQ(FormI(508), "508");
  EXPECT_EQ(FormI(-12), "-12");
  const struct {
    std::int32_t setting;
    const char* text;
  } speeds[] = {
      {66, "39"}, {15, "9"}, {20, "12"}, {0, "0"}, {-66, "-39"}, {1, "0"}, {2147483647, "1288490188"}};
  for (const auto& s : speeds) EXPECT_EQ(FormV(s.setting), s.text) << s.setting;
}

// --- single commands ---------------------------------------------------------

TEST(CommandText, HeaderIsBj5AndAnEmptyLine) {
  Lines hpgl;
  SendPageHeader(hpgl);
  EXPECT_EQ(hpgl, (Lines{"BJ5;", ""}));
}

TEST(CommandText, PenMovesAndSteps) {
  Lines hpgl;
  ExtendedPoint current{};
  // With false, EmitPen writes a lone pen-up move on its own line. With true, it opens a line
  // ending in pen down, relative mode. EmitXYParams then adds the step from current as a relative
  // pair when true, or closes the line with an absolute point and ';' when false. Each call moves
  // current.
  EmitPen(hpgl, {12.5L, 0}, current, false);
  EmitPen(hpgl, {0, 0}, current, true);
  EmitXYParams(hpgl, {10, 0}, current, true);
  EmitXYParams(hpgl, {10, 5.5L}, current, false);
  EXPECT_EQ(hpgl, (Lines{"PAPU12.5,0", "PAPU0,0PDPR10,0 PA10,5.5;"}));
  EXPECT_EQ(current.x, 10);
  EXPECT_EQ(current.y, 5.5L);
}

TEST(CommandText, PolygonPointsForwardReversedAndShifted) {
  const auto path = Poly({{0, 0}, {10, 0}, {10, 5.5L}});
  Lines hpgl;
  EmitPolygonPoints(hpgl, *path, {0, 0}, 0);
  path->reverse = true;
  // The third argument is subtracted from every point. Reversed, {10,5.5} becomes 110,3.5, then a
  // relative 0,-5.5 to 110,-2, then the absolute end 100,-2.
  EmitPolygonPoints(hpgl, *path, {-100, 2}, 0);
  EXPECT_EQ(hpgl, (Lines{"PAPU0,0PDPR10,0 PA10,5.5;", "PAPU110,3.5PDPR0,-5.5 PA100,-2;"}));
}

// With an overcut of 40, each extended end moves 20 units along its segment, so 0..100 is written
// as -20..120. After a first step of only 3, the start stays at 0 while the end still moves from
// 103 to 123.
TEST(CommandText, PolygonPointsEdgeSizes) {
  Lines hpgl;
  EmitPolygonPoints(hpgl, *Poly({}), {0, 0}, 40);
  EXPECT_TRUE(hpgl.empty());
  EmitPolygonPoints(hpgl, *Poly({{7, 8}}), {0, 0}, 40);                    // one point: no overcut
  EmitPolygonPoints(hpgl, *Poly({{0, 0}, {100, 0}}), {0, 0}, 40);          // both ends extended
  EmitPolygonPoints(hpgl, *Poly({{0, 0}, {3, 0}, {103, 0}}), {0, 0}, 40);  // short first step
  EXPECT_EQ(hpgl, (Lines{"PAPU7,8PDPR", "PAPU-20,0PDPRPA120,0;", "PAPU0,0PDPR3,0 PA123,0;"}));
}

struct UnrollCase {
  const char* name;
  std::int32_t count;
  std::int32_t unrollVel;
  bool speeds;
  Lines expected;
  // dmUnrollVel expected after CorrectSettings.
  std::int32_t unrollVelAfter;
};

TEST(CommandText, MediaUnroll) {
  // Width 203.4 is written as 203. The first pass has the extra 0,1 and 203,1 points; each further
  // pass is a plain 0,0 to 203,0 stroke; a final pen-up return to 0,0 closes the line. A negative
  // count writes one pass, like a count of 1. When speeds are sent, the unroll speed is set before
  // the pass and UV39 follows it. A stored 0 is written as UV9, the FormV of 15.
  const UnrollCase cases[] = {
      {"none", 0, 20, true, {}, 20},
      {"three passes, no speeds",
       3,
       0,
       false,
       {"PAPU 0,1 0,0 203,0 203,1 203,0", "PAPU 0,0 203,0", "PAPU 0,0 203,0", "PAPU0,0;"},
       0},
      {"one pass, unroll speed replaced",
       1,
       0,
       true,
       {"UV9;", "PAPU 0,1 0,0 203,0 203,1 203,0", "UV39;", "PAPU0,0;"},
       15},
      {"own unroll speed", 1, 50, true, {"UV30;", "PAPU 0,1 0,0 203,0 203,1 203,0", "UV39;", "PAPU0,0;"}, 50},
      {"negative count", -2, 20, false, {"PAPU 0,1 0,0 203,0 203,1 203,0", "PAPU0,0;"}, 20},
  };
  for (const UnrollCase& c : cases) {
    CutterSettings dev = DefaultDev();
    dev.dmUnrollCount = c.count;
    dev.dmUnrollVel = c.unrollVel;
    dev.SetFlag(DMF_SENDSPEED, c.speeds);
    Lines hpgl;
    EmitUnroll(hpgl, dev, 203.4L);
    EXPECT_EQ(hpgl, c.expected) << c.name;
    // The correction a cut stores, and the same text from the corrected settings.
    CutterSettings corrected = dev;
    // The stored speed becomes 15 only in the case that sends speeds; it stays 0 in the case that
    // doesn't. Emitting again from the corrected copy must give the same lines.
    CorrectSettings(corrected);
    EXPECT_EQ(corrected.dmUnrollVel, c.unrollVelAfter) << c.name;
    Lines fromCorrected;
    EmitUnroll(fromCorrected, corrected, 203.4L);
    EXPECT_EQ(fromCorrected, c.expected) << c.name;
  }
}

TEST(CommandText, AbsurdCountsAreRefusedNotAllocated) {
  CutterSettings dev = DefaultDev();
  dev.dmUnrollCount = 2147483647;
  Lines hpgl;
  // A count near the int32 limit throws std::length_error rather than growing the line list. For
  // passes this happens even with no paths at all.
  EXPECT_THROW(EmitUnroll(hpgl, dev, 100), std::length_error);
  dev = DefaultDev();
  dev.dmStepCount = 2147483647;
  CutPaths polygons;
  EXPECT_THROW(EmitCuttingPasses(hpgl, polygons, JobBox{}, dev), std::length_error);
}

TEST(CommandText, FindOrigin) {
  const struct {
    FoType method;
    Lines expected;
  } cases[] = {
      {FoNone, {}},
      {FoOrigin, {"fo;"}},
      {FoOriginskew, {"fo0,501"}},
      {FoOriginskewscale, {"fo1000,501"}},
      {FoOriginscale, {"fo1000,0;"}},
      {FoEdgeoffset, {"fe508"}},
      {static_cast<FoType>(9), {}},
  };
  for (const auto& c : cases) {
    CutterSettings dev = DefaultDev();
    dev.dmFindOrigin = c.method;
    Lines hpgl;
    // Width 1000.4 and height 500.6 are written rounded, as 1000 and 501. The fe value does not
    // come from either size. A method value outside the enum writes nothing.
    EmitFindOrigin(hpgl, dev, 1000.4L, 500.6L);
    EXPECT_EQ(hpgl, c.expected) << static_cast<int>(c.method);
  }
}

TEST(CommandText, ForcesAndSpeedsForAllEightTools) {
  CutterSettings dev = DefaultDev();
  for (int t = 0; t < kToolCount; ++t) {
    dev.dmForce[t] = 10 * (t + 1);
    dev.dmVelocity[t] = 100 + t;
  }
  dev.dmForce[7] = -3;
  dev.dmUpVel = 66;
  Lines hpgl;
  // Forces are written as FS<force>,<tool number from 1>, a negative force as it stands, and only
  // the last line gets ';'. Speeds follow the same pattern after UV from dmUpVel. Velocity 101
  // gives 60.6, written 60; 103 gives 61.8, written 61.
  EmitForces(hpgl, dev);
  EmitSpeeds(hpgl, dev);
  EXPECT_EQ(hpgl,
            (Lines{"FS10,1", "FS20,2", "FS30,3", "FS40,4", "FS50,5", "FS60,6", "FS70,7", "FS-3,8;", "UV39",
                   "VS60,1", "VS60,2", "VS61,3", "VS61,4", "VS62,5", "VS63,6", "VS63,7", "VS64,8;"}));
}

TEST(CommandText, EndMoveAndTerminator) {
  CutterSettings dev = DefaultDev();
  Lines hpgl;
  EmitEndMove(hpgl, dev, 1234.56789L);
  // TerminateLastLine adds the ';' that EmitEndMove leaves off. Without DMF_ENDORIGIN the pen goes
  // to the width at four decimals; with it, the pen goes back to 0,0.
  TerminateLastLine(hpgl);
  dev.SetFlag(DMF_ENDORIGIN, true);
  EmitEndMove(hpgl, dev, 1234.56789L);
  TerminateLastLine(hpgl);
  EXPECT_EQ(hpgl, (Lines{"PAPU1234.5679,0;", "PAPU0,0;"}));
}

struct TrailerCase {
  const char* name;
  std::int32_t jobSpace;
  bool endOrigin;
  std::int16_t copies;
  std::int32_t stepCount;
  Lines expected;
  // dmStepCount expected after CorrectSettings.
  std::int32_t stepCountAfter;
};

TEST(CommandText, PageTrailer) {
  // A space of 10000 switches from a relative move to the PUFA form. End at origin drops the move
  // and PG lines but keeps the ej line. A row count of 0 is stored as 1 and gives the same text.
  // With one copy there is no ej line, and even a negative row count is kept.
  const TrailerCase cases[] = {
      {"defaults", 127, false, 1, 1, {"PRPU127,0;", "PG0;"}, 1},
      {"largest explicit space", 9999, false, 1, 1, {"PRPU9999,0;", "PG0;"}, 1},
      {"auto space", 10000, false, 1, 1, {"PUFA    ,0;", "PG0;"}, 1},
      {"negative space", -40, false, 1, 1, {"PRPU-40,0;", "PG0;"}, 1},
      {"end at origin", 127, true, 1, 1, {}, 1},
      {"end at origin, copies", 127, true, 3, 1, {"ej2;"}, 1},
      {"3 copies one per row", 127, false, 3, 1, {"PRPU127,0;", "PG0;", "ej2;"}, 1},
      {"3 copies three per row", 127, false, 3, 3, {"PRPU127,0;", "PG0;", "ej1;"}, 3},
      {"4 copies two per row", 127, false, 4, 2, {"PRPU127,0;", "PG0;", "ej2;"}, 2},
      {"5 copies two per row", 127, false, 5, 2, {"PRPU127,0;", "PG0;", "ej2;"}, 2},
      {"2 copies two per row", 127, false, 2, 2, {"PRPU127,0;", "PG0;", "ej1;"}, 2},
      {"row count 0 becomes 1", 127, false, 3, 0, {"PRPU127,0;", "PG0;", "ej2;"}, 1},
      {"row count kept with one copy", 127, false, 1, -4, {"PRPU127,0;", "PG0;"}, -4},
  };
  for (const TrailerCase& c : cases) {
    CutterSettings dev = DefaultDev();
    dev.dmJobSpace = c.jobSpace;
    dev.SetFlag(DMF_ENDORIGIN, c.endOrigin);
    dev.dmCopies = c.copies;
    dev.dmStepCount = c.stepCount;
    Lines hpgl;
    // SendPageTrailer reports true for every case here.
    EXPECT_TRUE(SendPageTrailer(hpgl, dev));
    EXPECT_EQ(hpgl, c.expected) << c.name;
    CutterSettings corrected = dev;
    CorrectSettings(corrected);
    EXPECT_EQ(corrected.dmStepCount, c.stepCountAfter) << c.name;
    Lines fromCorrected;
    SendPageTrailer(fromCorrected, corrected);
    EXPECT_EQ(fromCorrected, c.expected) << c.name;
  }
}

// --- cutting passes ----------------------------------------------------------

class CuttingPasses : public ::testing::Test {
 protected:
  CutterSettings dev_ = DefaultDev();
  CutPaths polygons_;
  // Points are written relative to the box's first corner, so {100,0} becomes 100,100.
  JobBox box_{0, -100, 300, 0};  // W 300, H 100
  Lines Emit() {
    Lines hpgl;
    EmitCuttingPasses(hpgl, polygons_, box_, dev_);
    return hpgl;
  }
};

TEST_F(CuttingPasses, SinglePenWritesEveryPathButOrangeInJobCoordinates) {
  polygons_.push_back(Poly({{0, -100}, {100, -100}, {100, 0}}));
  polygons_.push_back(Poly({{200, -50}, {300, -50}}, 8));
  polygons_.push_back(Poly({{200, -100}, {300, 0}}, 1, true));
  // The color-8 path is dropped. The reversed two-point path is written from 300,100 straight to
  // an absolute 200,0, with no relative steps.
  EXPECT_EQ(Emit(), (Lines{"PAPU0,0PDPR100,0 PA100,100;", "PAPU300,100PDPRPA200,0;"}));
}

TEST_F(CuttingPasses, MultiPenSelectsToolsOnColourChangeOnly) {
  dev_.SetFlag(DMF_MULTIPEN, true);
  dev_.SetFlag(DMF_UPEQUALDOWN, true);
  dev_.dmVelocity[0] = 100;
  dev_.dmVelocity[4] = 50;
  polygons_.push_back(Poly({{0, -100}, {10, -100}}, 0));
  polygons_.push_back(Poly({{20, -100}, {30, -100}}, 0));
  polygons_.push_back(Poly({{40, -100}, {50, -100}}, 4));
  polygons_.push_back(Poly({{60, -100}, {70, -100}}, 8));
  // A tool line sp<color+1> is written only when the color differs from the last path's color.
  // With DMF_UPEQUALDOWN each tool line is followed by UV from that tool's velocity: 100 gives 60,
  // 50 gives 30.
  EXPECT_EQ(Emit(), (Lines{"sp1;", "UV60", "PAPU0,0PDPRPA10,0;", "PAPU20,0PDPRPA30,0;", "sp5;", "UV30",
                           "PAPU40,0PDPRPA50,0;"}));
}

TEST_F(CuttingPasses, DistanceNoColourWritesVioletToolButNoPoints) {
  // Assigning Flags replaces every flag, including the defaults.
  dev_.Flags = DMF_MULTIPEN | DMF_SORTDISTNOCOLOR;
  polygons_.push_back(Poly({{0, -100}, {10, -100}}, 7));
  polygons_.push_back(Poly({{20, -100}, {30, -100}}, 1));
  EXPECT_EQ(Emit(), (Lines{"sp8;", "sp2;", "PAPU20,0PDPRPA30,0;"}));
  dev_.Flags = DMF_SORTDISTNOCOLOR;  // without multiple pens: no tool line, violet still left out
  EXPECT_EQ(Emit(), (Lines{"PAPU20,0PDPRPA30,0;"}));
}

TEST_F(CuttingPasses, CopiesInARowMoveAcrossTheMediaAndKeepTheTool) {
  dev_.SetFlag(DMF_MULTIPEN, true);
  dev_.dmStepCount = 3;
  dev_.dmJobSpace = 20;
  polygons_.push_back(Poly({{0, -100}, {10, -100}}, 2));
  // Row step: H + job space = 120.
  EXPECT_EQ(Emit(),
            (Lines{"sp3;", "PAPU0,0PDPRPA10,0;", "PAPU0,120PDPRPA10,120;", "PAPU0,240PDPRPA10,240;"}));
  dev_.dmStepCount = 0;  // counts as one copy
  EXPECT_EQ(Emit(), (Lines{"sp3;", "PAPU0,0PDPRPA10,0;"}));
}

TEST_F(CuttingPasses, RubberModeCutsWithToolTwoThenToolOne) {
  dev_.Flags = DMF_RUBBER | DMF_UPEQUALDOWN | DMF_MULTIPEN;
  dev_.dmVelocity[0] = 10;
  dev_.dmVelocity[1] = 20;
  polygons_.push_back(Poly({{0, -100}, {10, -100}}, 1));
  // There are two passes, opened by SP2 and then SP1. With DMF_UPEQUALDOWN each pass is followed
  // by that tool's UV, so 20 gives 12 and 10 gives 6. Each pass then re-selects the path's own
  // tool sp2 and its UV. With DMF_RUBBER alone, neither the sp lines nor the UV lines are written.
  EXPECT_EQ(Emit(), (Lines{"SP1;", "SP2", "UV12", "sp2;", "UV12", "PAPU0,0PDPRPA10,0;", "SP1", "UV6", "sp2;",
                           "UV12", "PAPU0,0PDPRPA10,0;"}));
  dev_.Flags = DMF_RUBBER;
  EXPECT_EQ(Emit(), (Lines{"SP1;", "SP2", "PAPU0,0PDPRPA10,0;", "SP1", "PAPU0,0PDPRPA10,0;"}));
}

}  // namespace
