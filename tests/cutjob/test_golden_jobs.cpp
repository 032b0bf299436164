// Whole jobs from drawing calls to the delivered command text. Every expected
// text below was worked out by hand from the rules of the stages (joining,
// placement, tiling, loop direction, ordering, overcut, copies and the
// command language), so a change in any stage or in the order of the stages
// shows up here as a changed line.
//
// Most jobs use the same small drawing, in plotter units with y pointing down
// as the job processor delivers it, drawn in this order:
//   T  triangle (2000,2000) (3000,2000) (2500,2800) back to (2000,2000)
//   S  square   (0,0) (1000,0) (1000,1000) (0,1000) back to (0,0)
//   L  line     (1500,2500) to (1500,1500)
// After y is negated the job box is x 0..3000, y -2800..0 (W 3000, H 2800),
// so job coordinates are (x, y + 2800). T and S are closed loops; with the
// default "all counterclockwise" loop control all three are cut in reverse.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "cut_job_fixture.h"

namespace {

constexpr std::uint32_t kBlack = CutJobFixture::kBlack;
constexpr std::uint32_t kRed = 0xFF0000FF;     // pen 1, tool 2
constexpr std::uint32_t kBlue = 0xFFFF0000;    // pen 4, tool 5
constexpr std::uint32_t kViolet = 0xFFFF0080;  // pen 7, tool 8
constexpr std::uint32_t kOrange = 0xFF0080FF;  // pen 8, never cut

constexpr std::int32_t kDefaultFlags = DMF_COMBINE | DMF_SORTDISTANCE | DMF_LOOPCCW;

std::string Text(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return text;
}

void Triangle(CutJobBuilder& p, std::uint32_t color) {
  p.MoveTo(2000, 2000, color);
  p.LineTo(3000, 2000, color);
  p.LineTo(2500, 2800, color);
  p.LineTo(2000, 2000, color);
}

void Line(CutJobBuilder& p, std::uint32_t color) {
  p.MoveTo(1500, 2500, color);
  p.LineTo(1500, 1500, color);
}

void ThreeShapes(CutJobBuilder& p) {
  Triangle(p, kBlack);
  CutJobFixture::Square(p, kBlack);
  Line(p, kBlack);
}

// The pen-down lines of the three shapes, reversed, in job coordinates.
constexpr const char* kT = "PAPU2000,800PDPR500,-800 500,800 PA2000,800;";
constexpr const char* kS = "PAPU0,2800PDPR0,-1000 1000,0 0,1000 PA0,2800;";
constexpr const char* kL = "PAPU1500,1300PDPRPA1500,300;";
// The square alone: job box y -1000..0, cut in reverse.
constexpr const char* kSquareAlone = "PAPU0,1000PDPR0,-1000 1000,0 0,1000 PA0,1000;";

class GoldenJob : public CutJobFixture {
 protected:
  std::string Run(const std::function<void(CutJobBuilder&)>& draw) {
    const Result result = Cut(draw);
    EXPECT_TRUE(result.IsOk()) << result.message;
    return ReadWholeFile(jobFile_);
  }
};

TEST_F(GoldenJob, DefaultSettings) {
  // Distance from the corner (0,-2800): L starts nearest (its start is its
  // last point, (1500,-1500)); from L's end (1500,-2500) T beats S.
  EXPECT_EQ(Run(ThreeShapes), Text({"BJ5;", "", kL, kT, kS, "PAPU3000,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, SortMethods) {
  const struct {
    const char* name;
    std::int32_t sortFlag;
    std::string expected;
  } cases[] = {
      {"none keeps the drawing order", 0,
       Text({"BJ5;", "", kT, kS, kL, "PAPU3000,0;", "PRPU127,0;", "PG0;"})},
      {"increasing x", DMF_SORTINCX, Text({"BJ5;", "", kS, kL, kT, "PAPU3000,0;", "PRPU127,0;", "PG0;"})},
      {"tiled, narrower than a tile", DMF_SORTTILED,
       Text({"BJ5;", "", kS, kL, kT, "PAPU3000,0;", "PRPU127,0;", "PG0;"})},
      {"distance", DMF_SORTDISTANCE, Text({"BJ5;", "", kL, kT, kS, "PAPU3000,0;", "PRPU127,0;", "PG0;"})},
      {"distance no colour", DMF_SORTDISTNOCOLOR,
       Text({"BJ5;", "", kL, kT, kS, "PAPU3000,0;", "PRPU127,0;", "PG0;"})},
      // Closest point: the square's vertex (0,-1000) is nearest to the corner,
      // so the square goes first and starts there; from its end L's start
      // (1500,-1500) is nearer than any vertex of T.
      {"closest point", DMF_SORTCLOSEST,
       Text({"BJ5;", "", "PAPU0,1800PDPR1000,0 0,1000 -1000,0 PA0,1800;", kL, kT, "PAPU3000,0;", "PRPU127,0;",
             "PG0;"})},
  };
  for (const auto& c : cases) {
    dev_.Flags = DMF_COMBINE | DMF_LOOPCCW | c.sortFlag;
    EXPECT_EQ(Run(ThreeShapes), c.expected) << c.name;
  }
}

TEST_F(GoldenJob, LoopDirections) {
  // Clockwise (and no loop control, for these shapes) cuts everything as
  // drawn; L then starts nearest at (1500,-2500).
  const std::string forward =
      Text({"BJ5;", "", "PAPU1500,300PDPRPA1500,1300;", "PAPU2000,800PDPR1000,0 -500,-800 PA2000,800;",
            "PAPU0,2800PDPR1000,0 0,-1000 -1000,0 PA0,2800;", "PAPU3000,0;", "PRPU127,0;", "PG0;"});
  dev_.Flags = DMF_COMBINE | DMF_SORTDISTANCE | DMF_LOOPCW;
  EXPECT_EQ(Run(ThreeShapes), forward);
  dev_.Flags = DMF_COMBINE | DMF_SORTDISTANCE;
  EXPECT_EQ(Run(ThreeShapes), forward);
}

TEST_F(GoldenJob, Overcut) {
  // Each end moves 20 along its segment; T's first segment runs toward
  // (500,-800)/943.398, so its start moves back by (-10.59998, 16.95997).
  dev_.dmOvercut = 40;
  EXPECT_EQ(Run(ThreeShapes),
            Text({"BJ5;", "", "PAPU1500,1320PDPRPA1500,280;",
                  "PAPU1989.4,816.96PDPR510.6,-816.96 500,800 PA1980,800;",
                  "PAPU0,2820PDPR0,-1020 1000,0 0,1000 PA-20,2800;", "PAPU3000,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, WeedBorder) {
  // The box grows by 101 on every side (W 3202, H 3002); the border starts
  // exactly at the corner the distance sort starts from, so it goes first.
  dev_.SetFlag(DMF_WEEDBORDER, true);
  EXPECT_EQ(Run(ThreeShapes),
            Text({"BJ5;", "", "PAPU0,0PDPR3202,0 0,3002 -3202,0 PA0,0;", "PAPU1601,1401PDPRPA1601,401;",
                  "PAPU2101,901PDPR500,-800 500,800 PA2101,901;",
                  "PAPU101,2901PDPR0,-1000 1000,0 0,1000 PA101,2901;", "PAPU3202,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, TilingSplitsAPathWiderThanTheTile) {
  // A square at x 0..1000 and an open path (2280,900) (3012,500) (5500,100).
  // With a tile distance of 3000 the candidate lines start at x 2250 (which
  // meets nothing) and every further one meets the path's segments away from
  // their start vertex, so the nominal line x 3007.5 is kept. Walking the
  // path backwards, the segment from (3012,-500) is met 4.2 units from that
  // vertex, at (3007.7511,-502.3218): the path becomes two pieces, sorted by
  // their smallest x after the square.
  dev_.Flags = DMF_COMBINE | DMF_LOOPCCW | DMF_SORTTILED;
  dev_.dmTiled = 3000;
  const auto draw = [](CutJobBuilder& p) {
    Square(p, kBlack);
    p.MoveTo(2280, 900, kBlack);
    p.LineTo(3012, 500, kBlack);
    p.LineTo(5500, 100, kBlack);
  };
  EXPECT_EQ(Run(draw),
            Text({"BJ5;", "", kSquareAlone, "PAPU3007.7511,497.6782PDPRPA2280,100;",
                  "PAPU5500,900PDPR-2488,-400 PA3007.7511,497.6782;", "PAPU5500,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, MultiplePensWithForcesAndSpeeds) {
  dev_.Flags = kDefaultFlags | DMF_MULTIPEN | DMF_SENDFORCE | DMF_SENDSPEED | DMF_UPEQUALDOWN;
  for (int t = 0; t < kToolCount; ++t) {
    dev_.dmForce[t] = 10 * (t + 1);
    dev_.dmVelocity[t] = 100 - 10 * t;
  }
  dev_.dmUpVel = 50;
  // Colour groups in pen order, nearest first within red; the orange line is
  // never cut.
  const auto draw = [](CutJobBuilder& p) {
    Triangle(p, kBlue);
    Square(p, kRed);
    Line(p, kRed);
    p.MoveTo(200, 2000, kOrange);
    p.LineTo(800, 2000, kOrange);
  };
  EXPECT_EQ(Run(draw),
            Text({"BJ5;",   "",        "FS10,1",      "FS20,2",     "FS30,3", "FS40,4", "FS50,5", "FS60,6",
                  "FS70,7", "FS80,8;", "UV30",        "VS60,1",     "VS54,2", "VS48,3", "VS42,4", "VS36,5",
                  "VS30,6", "VS24,7",  "VS18,8;",     "sp2;",       "UV54",   kL,       kS,       "sp5;",
                  "UV36",   kT,        "PAPU3000,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, DistanceWithAndWithoutColourOnColouredPaths) {
  const auto draw = [](CutJobBuilder& p) {
    Triangle(p, kViolet);
    Square(p, kRed);
    Line(p, kBlack);
  };
  // Without colour: nearest first across pens; violet selects its tool but
  // is not cut.
  dev_.Flags = DMF_COMBINE | DMF_LOOPCCW | DMF_MULTIPEN | DMF_SORTDISTNOCOLOR;
  EXPECT_EQ(Run(draw),
            Text({"BJ5;", "", "sp1;", kL, "sp8;", "sp2;", kS, "PAPU3000,0;", "PRPU127,0;", "PG0;"}));
  // By colour: black, red, violet.
  dev_.Flags = DMF_COMBINE | DMF_LOOPCCW | DMF_MULTIPEN | DMF_SORTDISTANCE;
  EXPECT_EQ(Run(draw),
            Text({"BJ5;", "", "sp1;", kL, "sp2;", kS, "sp8;", kT, "PAPU3000,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, RubberMode) {
  dev_.SetFlag(DMF_RUBBER, true);
  EXPECT_EQ(Run(BlackSquare),
            Text({"BJ5;",       "",       "FS12,1",     "FS6,2",       "FS12,3",     "FS12,4", "FS12,5",
                  "FS12,6",     "FS12,7", "FS12,8;",    "UV39",        "VS39,1",     "VS39,2", "VS39,3",
                  "VS39,4",     "VS39,5", "VS39,6",     "VS39,7",      "VS39,8;",    "SP1;",   "SP2",
                  kSquareAlone, "SP1",    kSquareAlone, "PAPU1000,0;", "PRPU127,0;", "PG0;"}));
}

TEST_F(GoldenJob, UnrollAndFindOriginUseTheJobBox) {
  dev_.dmUnrollCount = 2;
  dev_.dmFindOrigin = FoOriginskewscale;
  dev_.SetFlag(DMF_SENDSPEED, true);
  EXPECT_EQ(Run(BlackSquare), Text({"BJ5;",        "",
                                    "UV12;",       "PAPU 0,1 0,0 1000,0 1000,1 1000,0",
                                    "UV39;",       "PAPU 0,0 1000,0",
                                    "PAPU0,0;",    "fo1000,1000",
                                    "UV39",        "VS39,1",
                                    "VS39,2",      "VS39,3",
                                    "VS39,4",      "VS39,5",
                                    "VS39,6",      "VS39,7",
                                    "VS39,8;",     kSquareAlone,
                                    "PAPU1000,0;", "PRPU127,0;",
                                    "PG0;"}));
}

TEST_F(GoldenJob, Copies) {
  // Copies in a row move across the media by H + job space (1000 + 127; the
  // "auto" space uses a 127 gap too); further copies are left to the cutter.
  const char* secondCopy = "PAPU0,2127PDPR0,-1000 1000,0 0,1000 PA0,2127;";
  const struct {
    const char* name;
    std::int16_t copies;
    std::int32_t perRow;
    std::int32_t jobSpace;
    std::string expected;
  } cases[] = {
      {"two in a row, five in all", 5, 2, 127,
       Text({"BJ5;", "", kSquareAlone, secondCopy, "PAPU1000,0;", "PRPU127,0;", "PG0;", "ej2;"})},
      {"one per row, three in all", 3, 1, 127,
       Text({"BJ5;", "", kSquareAlone, "PAPU1000,0;", "PRPU127,0;", "PG0;", "ej2;"})},
      {"two in a row, auto space", 2, 2, 10000,
       Text({"BJ5;", "", kSquareAlone, secondCopy, "PAPU1000,0;", "PUFA    ,0;", "PG0;", "ej1;"})},
  };
  for (const auto& c : cases) {
    dev_.dmCopies = c.copies;
    dev_.dmStepCount = c.perRow;
    dev_.dmJobSpace = c.jobSpace;
    EXPECT_EQ(Run(BlackSquare), c.expected) << c.name;
  }
}

TEST_F(GoldenJob, EndAtOrigin) {
  dev_.SetFlag(DMF_ENDORIGIN, true);
  dev_.dmCopies = 2;
  EXPECT_EQ(Run(BlackSquare), Text({"BJ5;", "", kSquareAlone, "PAPU0,0;", "ej1;"}));
}

TEST_F(GoldenJob, CurveSideOfASquare) {
  // The right side drawn as a curve whose first control point is its end:
  // flattened to a repeat of its start and its end. The curve starts a new
  // piece (black is stored as pen 1 in single-pen mode), reassembly glues it
  // back and the zero-length step survives the clean-up.
  const auto draw = [](CutJobBuilder& p) {
    p.MoveTo(0, 0, kBlack);
    p.LineTo(1000, 0, kBlack);
    p.PolyBezier({{1000, 0}, {1000, 1000}, {1000, 500}, {1000, 1000}}, kBlack);
    p.LineTo(0, 1000, kBlack);
    p.LineTo(0, 0, kBlack);
  };
  EXPECT_EQ(Run(draw), Text({"BJ5;", "", "PAPU0,1000PDPR0,-1000 1000,0 0,1000 0,0 PA0,1000;", "PAPU1000,0;",
                             "PRPU127,0;", "PG0;"}));
}

}  // namespace
