// Inside first: counters of letters and inner rings are cut before the
// outline around them, and within one nesting depth the sort method's order
// stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cut_job_fixture.h"
#include "cutjob/blade_simulation.h"
#include "cutjob/inside_first.h"
#include "support/artwork_shapes.h"
#include "support/polygon_builder.h"

namespace {

constexpr std::uint32_t kBlack = CutJobFixture::kBlack;

struct Box {
  long double minX, minY, maxX, maxY;
  bool StrictlyWithin(const Box& o) const {
    return minX > o.minX && maxX < o.maxX && minY > o.minY && maxY < o.maxY;
  }
};

Box BoxOf(const Stroke& s) {
  Box b{s[0].x, s[0].y, s[0].x, s[0].y};
  for (const auto& p : s)
    b = {std::min(b.minX, p.x), std::min(b.minY, p.y), std::max(b.maxX, p.x), std::max(b.maxY, p.y)};
  return b;
}

// The artwork is laid out so that one cut's box inside another's means the
// cut lies inside it.
std::vector<int> Depths(const std::vector<Box>& boxes) {
  std::vector<int> depth(boxes.size(), 0);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = 0; j < boxes.size(); ++j)
      if (i != j && boxes[i].StrictlyWithin(boxes[j])) ++depth[i];
  return depth;
}

void LettersAndRings(CutJobBuilder& b) {
  LetterO(b, 0, kBlack);
  LetterA(b, 1000, kBlack);
  LetterB(b, 2000, kBlack);
  LetterEight(b, 3000, kBlack);
  for (long double half : {500.0L, 350.0L, 200.0L, 60.0L}) {  // nested rings, outermost drawn first
    Outline(b,
            {{4500 - half, 500 - half},
             {4500 + half, 500 - half},
             {4500 + half, 500 + half},
             {4500 - half, 500 + half}},
            kBlack);
  }
}

class InsideFirst : public CutJobFixture {
 protected:
  std::vector<Box> CutBoxes(bool insideFirst) {
    settings_.cutting.insideFirst = insideFirst;
    EXPECT_TRUE(Cut(LettersAndRings).IsOk());
    std::vector<Box> boxes;
    for (const Stroke& s : CutStrokes(ReadWholeFile(jobFile_))) boxes.push_back(BoxOf(s));
    return boxes;
  }
};

// The boxes of the cuts at one depth, in cutting order.
std::vector<std::string> AtDepth(const std::vector<Box>& boxes, int wanted) {
  const std::vector<int> depth = Depths(boxes);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (depth[i] == wanted) keys.push_back(ExtToStr(boxes[i].minX, 1) + "," + ExtToStr(boxes[i].minY, 1));
  return keys;
}

TEST_F(InsideFirst, CountersAndInnerRingsAreCutBeforeWhatSurroundsThem) {
  for (std::int32_t sort : {DMF_SORTDISTANCE, DMF_SORTCLOSEST, DMF_SORTINCX, 0}) {
    SCOPED_TRACE(sort);
    dev_.Flags = (dev_.Flags & ~DMF_SORTMASK) | sort;
    const std::vector<Box> plain = CutBoxes(false);
    const std::vector<Box> boxes = CutBoxes(true);
    ASSERT_EQ(boxes.size(), 2u + 2 + 3 + 3 + 4);  // O, A, B, 8 and the rings
    const auto insideCutLater = [](const std::vector<Box>& order) {
      int count = 0;
      for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size(); ++j) count += order[j].StrictlyWithin(order[i]) ? 1 : 0;
      return count;
    };
    EXPECT_GT(insideCutLater(plain), 0);  // the job does show the problem
    EXPECT_EQ(insideCutLater(boxes), 0);
    for (int depth = 0; depth <= 3; ++depth) EXPECT_EQ(AtDepth(boxes, depth), AtDepth(plain, depth)) << depth;
  }
}

TEST(InsideFirstOrder, OnlyPathsOfTheSameColourCountAndColoursKeepTheirPlaces) {
  const auto ring = [](const std::string& name, long double half, std::uint8_t color) {
    return MakePath(name, {{-half, -half}, {half, -half}, {half, half}, {-half, half}, {-half, -half}}, color,
                    true);
  };
  CutPaths paths;
  paths.push_back(ring("black outer", 100, 0));
  paths.push_back(ring("red inner", 50, 1));  // inside, but another colour: stays
  paths.push_back(ring("black inner", 20, 0));
  paths.push_back(MakePath("black line", {{-10, 0}, {10, 0}}, 0));
  // An open path whose ends meet (as the weed border is) encloses the rest.
  paths.push_back(
      MakePath("red border", {{-200, -200}, {-200, 200}, {200, 200}, {200, -200}, {-200, -200}}, 1));
  paths.push_back(ring("red innermost", 5, 1));
  OrderInsideFirst(paths);
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"black inner", "red innermost", "black outer", "black line",
                                             "red inner", "red border"}));
}

TEST(InsideFirstOrder, LiesInsideNeedsTheWholeLoopWithinTheOther) {
  const auto loop = [](std::vector<ExtendedPoint> p) { return MakePath("", std::move(p), 0, true); };
  const auto square = loop({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
  // An L-shaped loop whose box holds a square that sits in its notch.
  const auto ell = loop({{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}, {0, 0}});
  const auto inNotch = loop({{150, 150}, {250, 150}, {250, 250}, {150, 250}, {150, 150}});
  EXPECT_FALSE(LiesInside(*inNotch, *ell));
  // Touching the outer loop's edge does not decide; the next vertex does.
  const auto touching = loop({{0, 50}, {50, 20}, {50, 80}, {0, 50}});
  EXPECT_TRUE(LiesInside(*touching, *square));
  EXPECT_FALSE(LiesInside(*square, *touching));
  EXPECT_FALSE(LiesInside(*square, *square));
}

}  // namespace
