// Stages that split a large job's paths over two threads: each path must come
// out exactly as when it is handled alone, and in list order. The jobs here
// are above the size at which the second thread starts (run under the tsan
// preset as well).

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cutjob/command_text.h"
#include "cutjob/layout.h"
#include "cutjob/ordering.h"
#include "geometry/parallel_halves.h"
#include "geometry/polygon_cleanup.h"
#include "settings/app_settings.h"
#include "support/polygon_builder.h"

namespace {

// Small loops and open zigzags of both senses, with collinear and very short
// steps for the clean-up, on pens 0 to 8.
CutPaths MixedJob(int count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> place(0, 20000), size(1, 300);
  std::uniform_int_distribution<int> coin(0, 1), pen(0, 8), vertices(3, 9);
  CutPaths polygons;
  for (int i = 0; i < count; ++i) {
    const long double x = place(rng), y = place(rng), s = size(rng);
    const bool clockwise = coin(rng) == 1;
    std::vector<ExtendedPoint> points;
    const int n = vertices(rng);
    for (int k = 0; k < n; ++k) {
      const long double step = clockwise ? -k : k;
      points.push_back({x + s * step, y + (k % 2 == 0 ? 0 : s / (k + 1))});
      if (k == 1) points.push_back({x + s * step + 2, y + s / 2 + 1});  // a short step
    }
    const bool closed = coin(rng) == 1;
    if (closed) points.push_back(points.front());
    polygons.push_back(
        MakePath("p" + std::to_string(i), std::move(points), static_cast<std::uint8_t>(pen(rng)), closed));
  }
  return polygons;
}

constexpr int kJobSize = static_cast<int>(kParallelMinimumItems) * 2 + 3;

TEST(ParallelStages, LoopDirectionAndCleanUpTreatEachPathAsAlone) {
  const CutPaths job = MixedJob(kJobSize);
  for (std::int32_t flag : {DMF_LOOPCW, DMF_LOOPCCW}) {
    CutterSettings dev{};
    dev.Flags = flag;
    CutPaths together = CopyPolygons(job);
    SetLoopDirection(together, dev);
    ListCleanup(together, 10);
    ASSERT_EQ(together.size(), job.size());  // every path keeps at least three points
    for (std::size_t i = 0; i < job.size(); ++i) {
      CutPaths alone;
      alone.push_back(std::make_unique<CutPath>(*job[i]));
      SetLoopDirection(alone, dev);
      ListCleanup(alone, 10);
      ASSERT_EQ(together[i]->name, alone[0]->name);
      ASSERT_EQ(together[i]->reverse, alone[0]->reverse) << together[i]->name;
      ASSERT_EQ(together[i]->points.size(), alone[0]->points.size()) << together[i]->name;
    }
  }
}

TEST(ParallelStages, CommandLinesFollowTheListWithToolChanges) {
  const CutPaths job = MixedJob(kJobSize);
  CutterSettings dev{};
  dev.Flags = DMF_MULTIPEN | DMF_SORTDISTNOCOLOR;
  dev.dmStepCount = 2;
  dev.dmJobSpace = 127;
  dev.dmOvercut = 30;
  const JobBox box{0, 0, 20300, 20300};
  HpglLines hpgl;
  EmitCuttingPasses(hpgl, job, box, dev);

  // The same text, one path at a time.
  HpglLines expected;
  int tool = -1;
  for (int copy = 0; copy < 2; ++copy) {
    const ExtendedPoint offset = CopyOffset(box, dev, copy);
    for (const auto& p : job) {
      if (p->color >= 8) continue;
      if (p->color != tool) {
        tool = p->color;
        expected.push_back("sp" + std::to_string(tool + 1) + ";");
      }
      if (p->color != 7) expected.push_back(PolygonLine(*p, offset, 30));
    }
  }
  ASSERT_EQ(hpgl.size(), expected.size());
  for (std::size_t i = 0; i < hpgl.size(); ++i) ASSERT_EQ(hpgl[i], expected[i]) << "line " << i;
}

TEST(ParallelStages, AnExceptionInEitherHalfReachesTheCaller) {
  for (std::size_t failing : {std::size_t{0}, kParallelMinimumItems}) {
    EXPECT_THROW(ForEachHalf(kParallelMinimumItems * 2,
                             [&](std::size_t first, std::size_t last) {
                               if (failing >= first && failing < last) throw std::runtime_error("stop");
                             }),
                 std::runtime_error);
  }
}

}  // namespace
