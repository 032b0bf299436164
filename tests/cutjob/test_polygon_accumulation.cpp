// The cut-job builder's accumulation: pen numbers from colours, pen-up and
// pen-down points into polygons, continuation of sub-paths, and clipping.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "settings/app_settings.h"
#include "support/temp_dir.h"

namespace {

std::uint32_t Colour(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b) << 16;
}

TEST(CorrectIntensity, PushesDarkChannelsDownAndMiddleOnesUp) {
  const int cases[][2] = {{0, 0},     {59, 23},   {60, 39},   {100, 65},  {101, 141},
                          {149, 208}, {150, 187}, {249, 311}, {250, 250}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(CorrectIntensity(c[0]), c[1]) << c[0];
}

TEST(GetPenNumber, FindsTheNearestReferenceColour) {
  struct Case {
    int r, g, b, pen;
  } cases[] = {
      {0, 0, 0, 0},       {255, 0, 0, 1},     {0, 255, 0, 2},   {255, 255, 0, 3},
      {0, 0, 255, 4},     {255, 0, 255, 5},   {0, 255, 255, 6}, {128, 0, 255, 7},
      {255, 128, 0, 8},   {255, 255, 255, 3},  // white: yellow wins the tie with magenta and cyan
      {50, 50, 50, 0},                         // dark grey corrects to (20, 20, 20)
      {128, 128, 128, 7},                      // mid grey: violet wins the tie with orange
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutJobBuilder::GetPenNumber(Colour(c.r, c.g, c.b)), c.pen) << c.r << "," << c.g << "," << c.b;
  EXPECT_EQ(CutJobBuilder::GetPenNumber(0x00FF0000u), 4) << "the alpha byte is ignored";
}

// A builder reading its own settings (pen mode); its messages are collected.
class Accumulation : public ::testing::Test {
 protected:
  void SetMultiPen(bool on) { builder_.settings.SetFlag(DMF_MULTIPEN, on); }
  // A sub-path as the pipeline feeds it: a pen-up at the first point with the
  // pen of colour, pen-downs at the rest.
  void SubPath(std::uint32_t colour, const std::vector<ExtendedPoint>& pts) {
    builder_.curPenSelected = static_cast<std::uint8_t>(CutJobBuilder::GetPenNumber(colour));
    builder_.PolygonPenUp(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) builder_.PolygonPenDown(pts[i]);
  }
  std::vector<ExtendedPoint> Points(std::size_t k) const { return builder_.polygons.at(k)->points; }

  CutJobBuilder builder_;
};

void ExpectPoints(const std::vector<ExtendedPoint>& actual, const std::vector<ExtendedPoint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].x, expected[i].x) << "vertex " << i;
    EXPECT_EQ(actual[i].y, expected[i].y) << "vertex " << i;
  }
}

TEST_F(Accumulation, WithoutClippingEveryPointIsKept) {
  SubPath(Colour(0, 0, 0), {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}});  // repeats stay
  ASSERT_EQ(builder_.polygons.size(), 1u);
  EXPECT_EQ(builder_.polygons[0]->name, "poly0");
  ExpectPoints(Points(0), {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}});
  builder_.PolygonClipInit({5, 5});
  EXPECT_EQ(builder_.PolygonClip({1e9L, -1e9L}), 2);
}

TEST_F(Accumulation, MultiplePensKeepTheirColoursAndContinueSubPaths) {
  SetMultiPen(true);
  SubPath(Colour(255, 0, 0), {{0, 0}, {10, 0}});
  SubPath(Colour(255, 0, 0), {{10, 0}, {20, 0}});       // continues poly0
  SubPath(Colour(0, 0, 255), {{20, 0}, {30, 0}});       // other pen: new polygon
  SubPath(Colour(0, 0, 255), {{30, 0.001L}, {40, 0}});  // not exactly the end: new polygon
  ASSERT_EQ(builder_.polygons.size(), 3u);
  ExpectPoints(Points(0), {{0, 0}, {10, 0}, {20, 0}});
  EXPECT_EQ(builder_.polygons[0]->color, 1);
  EXPECT_EQ(builder_.polygons[1]->color, 4);
  EXPECT_EQ(builder_.polygons[1]->name, "poly1");
  EXPECT_EQ(builder_.polygons[2]->name, "poly2");
}

TEST_F(Accumulation, SinglePenCutsEverythingButOrangeWithPenOne) {
  SetMultiPen(false);
  SubPath(Colour(0, 0, 0), {{0, 0}, {10, 0}});
  SubPath(Colour(0, 0, 0), {{10, 0}, {20, 0}});  // black is pen 0, stored 1: no continuation
  SubPath(Colour(0, 255, 0), {{20, 0}, {30, 0}});
  SubPath(Colour(255, 128, 0), {{30, 0}, {40, 0}});  // orange keeps 8
  SubPath(Colour(255, 128, 0), {{40, 0}, {50, 0}});  // and continues
  ASSERT_EQ(builder_.polygons.size(), 4u);
  EXPECT_EQ(builder_.polygons[0]->color, 1);
  EXPECT_EQ(builder_.polygons[1]->color, 1);
  EXPECT_EQ(builder_.polygons[2]->color, 1);
  EXPECT_EQ(builder_.polygons[3]->color, 8);
  ExpectPoints(Points(3), {{30, 0}, {40, 0}, {50, 0}});
}

TEST_F(Accumulation, APointBeforeAnyMoveStopsTheCut) {
  EXPECT_THROW(builder_.PolygonPenDown({5, 5}), std::out_of_range);
  EXPECT_TRUE(builder_.polygons.empty());
  ASSERT_EQ(builder_.messages.size(), 1u);
  EXPECT_EQ(builder_.messages[0], "PolygonAddPoint called without any polygons");
}

TEST_F(Accumulation, ClippingKeepsTheVisiblePartsOfEachSegment) {
  // Multiple pens, so that leaving the rectangle continues the polygon (in
  // single-pen mode a black path's stored pen differs from its own and the
  // exit point starts a one-vertex polygon, which the clean-up drops).
  SetMultiPen(true);
  const ExtendedRect clip{0, 0, 100, 100};
  struct Case {
    const char* what;
    std::vector<ExtendedPoint> path;
    std::vector<std::vector<ExtendedPoint>> polygons;
  } cases[] = {
      {"outside to outside across", {{-50, 50}, {150, 50}}, {{{0, 50}, {100, 50}}}},
      {"entirely above", {{-50, -10}, {150, -10}}, {}},
      {"out through a corner region and back",
       {{50, 50}, {150, 50}, {50, 60}},
       {{{50, 50}, {100, 50}}, {{100, 55}, {50, 60}}}},
      {"diagonal through two corners", {{-10, -20}, {110, 100}}, {{{10, 0}, {100, 90}}}},
      {"inside only", {{10, 10}, {20, 20}, {30, 10}}, {{{10, 10}, {20, 20}, {30, 10}}}},
  };
  for (const Case& c : cases) {
    builder_.polygons.clear();
    builder_.prclclip = &clip;
    SubPath(Colour(0, 0, 0), c.path);
    ASSERT_EQ(builder_.polygons.size(), c.polygons.size()) << c.what;
    for (std::size_t k = 0; k < c.polygons.size(); ++k) {
      SCOPED_TRACE(c.what);
      ExpectPoints(Points(k), c.polygons[k]);
    }
  }
}

TEST_F(Accumulation, ClipResultTellsWhetherAnEndMoved) {
  const ExtendedRect clip{0, 0, 100, 100};
  builder_.prclclip = &clip;
  builder_.PolygonClipInit({10, 10});
  EXPECT_EQ(builder_.PolygonClip({20, 20}), 2);
  EXPECT_EQ(builder_.PolygonClip({200, 20}), 3);
  EXPECT_EQ(builder_.c1, 4);  // the outcode of the point given, not of the moved end
  EXPECT_EQ(builder_.p2.x, 100);
  EXPECT_EQ(builder_.PolygonClip({300, 20}), 0);
  EXPECT_EQ(builder_.last.x, 300);
}

TEST_F(Accumulation, DrawingCallsFillThePath) {
  builder_.MoveTo(1, 2, 0xFF0000FFu);
  builder_.LineTo(3, 4, 0xFF0000FFu);
  builder_.PolyBezier({{3, 4}, {5, 6}, {7, 8}, {9, 10}, {99, 99}}, 0xFF00FF00u);
  ASSERT_EQ(builder_.path.Count(), 6u);
  EXPECT_EQ(builder_.path.GetPoint(2).kind, PathPointKind::MoveTo);
  EXPECT_EQ(builder_.path.GetPoint(5).kind, PathPointKind::CurveTo);
  EXPECT_EQ(builder_.path.GetPoint(5).point.x, 9);
  EXPECT_EQ(builder_.path.GetPoint(5).color, 0xFF00FF00u);
  EXPECT_THROW(builder_.PolyBezier({{0, 0}, {1, 1}, {2, 2}}, 0), std::invalid_argument);
  EXPECT_EQ(builder_.path.Count(), 6u);
}

}  // namespace
