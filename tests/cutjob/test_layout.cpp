/*
 * Tests the layout stage: placing points by the mirror and rotation flags, measuring the job box,
 * adding the weed border, and working out where copies go. Dev and Path build minimal settings and
 * owned paths, so each test sets only the fields it checks. LayOutJob is always given a builder
 * whose settings field holds the same CutterSettings passed beside it. The copy tests check the
 * row arithmetic through closed-form numbers rather than through a whole cut.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "cutjob/layout.h"
#include "settings/app_settings.h"
#include "support/temp_dir.h"

namespace {

// Zero-initialised, so any flag not passed stays off; the 127 job space and 101 weed space are the
// gaps the expected numbers below are built from.
CutterSettings Dev(std::int32_t flags = 0) {
  CutterSettings dev{};
  dev.Flags = flags;
  dev.dmJobSpace = 127;
  dev.dmWeedSpace = 101;
  dev.dmStepCount = 1;
  dev.dmCopies = 1;
  return dev;
}

std::unique_ptr<CutPath> Path(std::vector<ExtendedPoint> points, std::uint8_t color = 1) {
  auto p = std::make_unique<CutPath>();
  p->points = std::move(points);
  p->color = color;
  return p;
}

// Exact equality is used because placement only swaps and negates coordinates, so no rounding can
// creep in.
void ExpectPoint(const ExtendedPoint& p, long double x, long double y) {
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.y, y);
}

struct PlacementCase {
  std::int32_t flags;
  ExtendedPoint in, out;
};

TEST(Placement, MirrorsThenTurnsAQuarterPerRotationStep) {
  // Worked case for the combined row: mirroring (3,7) gives (-3,7), and a quarter turn maps (x,y)
  // to (-y,x), as the two single-turn rows show, giving (-7,-3).
  const PlacementCase cases[] = {
      {0, {3, 7}, {3, 7}},
      {DMF_MIRRORX, {3, 7}, {-3, 7}},
      {DMF_MIRRORY, {3, 7}, {3, -7}},
      {DMF_ROTATE90, {100, 0}, {0, 100}},
      {DMF_ROTATE90, {0, 100}, {-100, 0}},
      {DMF_ROTATE180, {3, 7}, {-3, -7}},
      {DMF_ROTATE270, {3, 7}, {7, -3}},
      // Mirroring comes first: x negated, then one quarter turn.
      {DMF_MIRRORX | DMF_ROTATE90, {3, 7}, {-7, -3}},
      // Both mirrors and a half turn bring every point back.
      {DMF_MIRRORX | DMF_MIRRORY | DMF_ROTATE180, {3, 7}, {3, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const ExtendedPoint p = PlacePoint(c.in, Dev(c.flags));
    ExpectPoint(p, c.out.x, c.out.y);
  }
}

// With a quarter turn, (3,4) becomes (-4,3) and the single point (5,6) becomes (-6,5); the second
// path checks that one-point paths are moved too.
TEST(Placement, PlaceJobMovesEveryPointAndClearsReverse) {
  CutPaths polygons;
  polygons.push_back(Path({{1, 2}, {3, 4}}));
  polygons.push_back(Path({{5, 6}}));
  polygons[0]->reverse = true;
  PlaceJob(polygons, Dev(DMF_ROTATE90));
  EXPECT_FALSE(polygons[0]->reverse);
  ExpectPoint(polygons[0]->points[1], -4, 3);
  ExpectPoint(polygons[1]->points[0], -6, 5);
}

TEST(JobBox, SpansAllPointsAndStartsFromTheFirstPoint) {
  CutPaths polygons;
  // An empty list gives the zero box; the empty first path must be skipped rather than seed the
  // box.
  EXPECT_EQ(MeasureJobBox(polygons).maxX, 0);
  polygons.push_back(Path({}));
  polygons.push_back(Path({{-50, -20}, {-10, -30}}));
  polygons.push_back(Path({{-40, -5}}));
  const JobBox box = MeasureJobBox(polygons);
  // Every point is negative: the box must not reach back to 0.
  EXPECT_EQ(box.minX, -50);
  EXPECT_EQ(box.maxX, -10);
  EXPECT_EQ(box.minY, -30);
  EXPECT_EQ(box.maxY, -5);
}

TEST(JobBox, NoPointsGiveTheEmptyBoxAtTheOrigin) {
  CutPaths polygons;
  polygons.push_back(Path({}));
  const JobBox box = MeasureJobBox(polygons);
  EXPECT_EQ(box.minX, 0);
  EXPECT_EQ(box.minY, 0);
  EXPECT_EQ(box.Width(), 0);
  EXPECT_EQ(box.Height(), 0);
}

class WeedBorderTest : public ::testing::Test {
 protected:
  CutJobBuilder builder_;
};

// The artwork box 0..1000 by 0..500, widened by 101, gives corners -101 and 1101 in x and -101 and
// 601 in y. The border gets pen 1 in both modes even though pen 5 is selected.
TEST_F(WeedBorderTest, WidensTheBoxAndAddsAnOpenRectangleWithPenOne) {
  for (bool multipen : {false, true}) {
    SCOPED_TRACE(multipen);
    builder_.polygons.clear();
    builder_.polygons.push_back(Path({{0, 0}, {1000, 500}}, 0));
    const CutterSettings dev = Dev(DMF_WEEDBORDER | (multipen ? DMF_MULTIPEN : 0));
    builder_.settings = dev;
    builder_.curPenSelected = 5;
    LayOutJob(builder_, dev);

    const JobBox& box = builder_.jobBox;
    EXPECT_EQ(box.minX, -101);
    EXPECT_EQ(box.minY, -101);
    EXPECT_EQ(box.Width(), 1000 + 202);
    EXPECT_EQ(box.Height(), 500 + 202);
    ASSERT_EQ(builder_.polygons.size(), 2u);
    const CutPath& border = *builder_.polygons[1];
    EXPECT_EQ(border.color, 1);
    EXPECT_FALSE(border.closed);
    ASSERT_EQ(border.points.size(), 5u);
    ExpectPoint(border.points[0], -101, -101);
    ExpectPoint(border.points[1], -101, 601);
    ExpectPoint(border.points[2], 1101, 601);
    ExpectPoint(border.points[3], 1101, -101);
    ExpectPoint(border.points[4], -101, -101);
    // In job coordinates the artwork now starts 101 in from the origin.
    const ExtendedPoint offset = CopyOffset(box, dev, 0);
    EXPECT_EQ(builder_.polygons[0]->points[0].x - offset.x, 101);
    EXPECT_EQ(builder_.polygons[0]->points[0].y - offset.y, 101);
  }
}

TEST_F(WeedBorderTest, ContinuesALastPolygonEndingAtItsFirstCorner) {
  // With no weed space the first corner is the box's own corner; a pen-1 path
  // ending exactly there is continued rather than a new one started.
  builder_.polygons.push_back(Path({{10, 10}, {0, 0}}, 1));
  // The box here spans 0..20, so (0,0) is its corner; the four border points are appended to this
  // path, giving 2 + 4 and still two paths.
  builder_.polygons.push_back(Path({{20, 20}, {0, 0}}, 1));
  CutterSettings dev = Dev(DMF_WEEDBORDER);
  dev.dmWeedSpace = 0;
  builder_.settings = dev;
  LayOutJob(builder_, dev);
  ASSERT_EQ(builder_.polygons.size(), 2u);
  EXPECT_EQ(builder_.polygons[1]->points.size(), 2u + 4u);
}

// The empty box at the origin widened by 101 gives a border from -101 to 101 on both axes, and it
// is the only path.
TEST_F(WeedBorderTest, AnEmptyJobGetsABorderAroundTheOrigin) {
  const CutterSettings dev = Dev(DMF_WEEDBORDER);
  builder_.settings = dev;
  LayOutJob(builder_, dev);
  EXPECT_EQ(builder_.jobBox.minX, -101);
  EXPECT_EQ(builder_.jobBox.maxY, 101);
  ASSERT_EQ(builder_.polygons.size(), 1u);
}

TEST(CopiesInARow, AtLeastOneCopyPerRow) {
  const std::pair<std::int32_t, int> cases[] = {{1, 1}, {4, 4}, {0, 1}, {-3, 1}};
  for (const auto& [stepCount, expected] : cases) {
    CutterSettings dev = Dev();
    dev.dmStepCount = stepCount;
    EXPECT_EQ(CopiesPerRow(dev), expected) << stepCount;
  }
}

TEST(CopiesInARow, NeighbouringCopiesAreSeparatedByTheJobSpace) {
  // With a gap of 127, CopyRowY(1) is -200 - 627 = -827, so copy 0's top is at 500 and copy 1's
  // bottom is at 627, 127 apart. A job space of 10000 or more is the automatic setting and falls
  // back to 127.
  const JobBox box{10, -200, 310, 300};  // H = 500
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {127, 127}, {0, 0}, {9999, 9999}, {10000, 127}, {25000, 127}};
  for (const auto& [jobSpace, gap] : cases) {
    SCOPED_TRACE(jobSpace);
    CutterSettings dev = Dev();
    dev.dmJobSpace = jobSpace;
    EXPECT_EQ(RowGap(dev), gap);
    EXPECT_EQ(CopyRowStep(box, dev), 500 + gap);
    EXPECT_EQ(CopyRowY(box, dev, 0), -200);
    for (int k = 0; k < 3; ++k) {
      // Copy k covers written y from -200 - Y(k) to 300 - Y(k); the next copy
      // starts exactly gap further across the media.
      const long double top = box.maxY - CopyRowY(box, dev, k);
      const long double nextBottom = box.minY - CopyRowY(box, dev, k + 1);
      EXPECT_EQ(nextBottom - top, gap);
    }
    const ExtendedPoint offset = CopyOffset(box, dev, 2);
    EXPECT_EQ(offset.x, 10);
    EXPECT_EQ(offset.y, -200 - 2 * (500 + gap));
  }
}

// The expected counts fit copies minus one, divided by copies per row and rounded up: 5 copies at
// 2 per row leave 4, and 4 / 2 gives 2. For 32767 copies at INT_MAX per row, 32766 remain and the
// count rounds up to 1.
TEST(FurtherCopies, RepeatCountIsTheRemainingCopiesPerRowRoundedUp) {
  struct Case {
    std::int16_t copies;
    std::int32_t perRow;
    std::int64_t expected;
  };
  const Case cases[] = {
      {3, 1, 2},  {3, 3, 1},           {4, 2, 2},  {5, 2, 2}, {2, 2, 1},
      {1, 1, 0},  {0, 1, 0},           {-4, 1, 0}, {3, 0, 2},  // a non-positive row count counts as 1
      {3, -7, 2}, {32767, INT_MAX, 1},                         // no overflow in the rounding
  };
  for (const auto& c : cases) {
    CutterSettings dev = Dev();
    dev.dmCopies = c.copies;
    dev.dmStepCount = c.perRow;
    EXPECT_EQ(FurtherCopiesCount(dev), c.expected) << c.copies << " copies, " << c.perRow << " per row";
  }
}

}  // namespace
