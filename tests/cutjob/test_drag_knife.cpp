// Drag-knife compensation checked the honest way: a simulated blade tip is
// dragged behind the holder path the command text makes the cutter take (a
// tractrix), and its track is compared with the outline the job cuts without
// compensation. Compensated, the tip stays on the outline and reaches every
// corner; uncompensated, the same simulation rounds the corners off.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "cut_job_fixture.h"
#include "cutjob/blade_simulation.h"
#include "geometry/drag_knife.h"
#include "support/artwork_shapes.h"

namespace {

// Used only inside captureless lambdas, which clang counts as no use.
[[maybe_unused]] constexpr std::uint32_t kBlack = CutJobFixture::kBlack;
constexpr long double kOffset = 10;       // 0.25 mm
constexpr long double kStep = 0.1;        // holder travel per simulation step
constexpr long double kTolerance = 0.75;  // plotter units (about 0.02 mm)

struct ShapeCase {
  const char* name;
  std::function<void(CutJobBuilder&)> draw;
  std::int32_t overcut;
};

class DragKnife : public CutJobFixture {
 protected:
  std::string CutText(const std::function<void(CutJobBuilder&)>& draw, std::int32_t offset) {
    settings_.cutting.bladeOffset = offset;
    EXPECT_TRUE(Cut(draw).IsOk());
    return ReadWholeFile(jobFile_);
  }
};

void Report(const std::string& name, const TipDeviation& off, const TipDeviation& on) {
  std::cout << "  " << name << ": uncompensated max " << off.max << " p95 " << off.p95 << " corner miss "
            << off.missed << "; compensated max " << on.max << " p95 " << on.p95 << " corner miss "
            << on.missed << " (plotter units)\n";
}

TEST_F(DragKnife, SimulatedTipTracesTheOutlineOnlyWithCompensation) {
  const ShapeCase cases[] = {
      {"square 25 mm", [](CutJobBuilder& b) { Square(b, kBlack); }, 0},
      {"square 2.5 mm",
       [](CutJobBuilder& b) {
         Outline(b, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, kBlack);
       },
       0},
      {"square with overcut 1 mm", [](CutJobBuilder& b) { Square(b, kBlack); }, 40},
      {"sharp triangle",
       [](CutJobBuilder& b) {
         Outline(b, {{0, 0}, {800, 100}, {0, 200}}, kBlack);
       },
       0},
      {"letter L", [](CutJobBuilder& b) { LetterL(b, 0, kBlack); }, 0},
      {"letter A", [](CutJobBuilder& b) { LetterA(b, 0, kBlack); }, 0},
      {"letter O", [](CutJobBuilder& b) { LetterO(b, 0, kBlack); }, 0},
      {"letter B", [](CutJobBuilder& b) { LetterB(b, 0, kBlack); }, 0},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.dmOvercut = c.overcut;
    const auto outline = CutStrokes(CutText(c.draw, 0));
    const auto holder = CutStrokes(CutText(c.draw, static_cast<std::int32_t>(kOffset)));
    ASSERT_EQ(holder.size(), outline.size());
    const TipDeviation off = MeasureTipDeviation(DragTipAlong(outline, kOffset, kStep), outline);
    const TipDeviation on = MeasureTipDeviation(DragTipAlong(holder, kOffset, kStep), outline);
    Report(c.name, off, on);
    EXPECT_LT(on.max, kTolerance);
    EXPECT_LT(on.missed, kTolerance);
    // Without compensation the tip starts an offset behind and cuts corners.
    EXPECT_GT(off.max, 3 * kTolerance);
    EXPECT_GT(off.missed, 3 * kTolerance);
  }
}

TEST_F(DragKnife, SampleSignWithAndWithoutCompensation) {
  const std::string sign = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
  const auto cut = [&](int offset) {
    const std::string ini = dir_.File("sign" + std::to_string(offset) + ".ini");
    const std::string out = dir_.File("sign" + std::to_string(offset) + ".hpgl");
    WriteWholeFile(ini, "[cutting]\nBladeOffset=" + std::to_string(offset) + "\n");
    std::ostringstream o, e;
    EXPECT_EQ(RunCli({"cut", "--input", sign, "--settings", ini, "--output", out}, o, e), 0) << e.str();
    return CutStrokes(ReadWholeFile(out));
  };
  const auto outline = cut(0);
  const auto holder = cut(static_cast<int>(kOffset));
  ASSERT_EQ(holder.size(), outline.size());
  ASSERT_GE(outline.size(), 3u);
  const TipDeviation off = MeasureTipDeviation(DragTipAlong(outline, kOffset, kStep), outline);
  const TipDeviation on = MeasureTipDeviation(DragTipAlong(holder, kOffset, kStep), outline);
  Report("sample sign", off, on);
  EXPECT_LT(on.max, kTolerance);
  EXPECT_LT(on.missed, kTolerance);
  EXPECT_GT(off.missed, 3 * kTolerance);
}

TEST(DragKnifeCompensator, ShiftsSegmentsForwardAndSwivelsRoundSharpCorners) {
  DragKnifeCompensator knife(10, 30);
  // Blade points along +x: a cut heading +x needs no swivel at its start.
  const auto holder = knife.Compensate({{0, 0}, {100, 0}, {100, 100}});
  ASSERT_GE(holder.size(), 4u);
  EXPECT_NEAR(holder.front().x, 10, 1e-9);
  EXPECT_NEAR(holder.front().y, 0, 1e-9);
  EXPECT_NEAR(holder[1].x, 110, 1e-9);  // end of the first segment, an offset ahead
  // The swivel keeps the holder an offset from the corner, ending ahead of it.
  for (std::size_t i = 1; i + 1 < holder.size(); ++i)
    EXPECT_NEAR(std::hypot(holder[i].x - 100, holder[i].y), 10, 1e-9) << i;
  EXPECT_NEAR(holder.back().x, 100, 1e-9);
  EXPECT_NEAR(holder.back().y, 110, 1e-9);
  EXPECT_NEAR(knife.BladeDirection().y, 1, 1e-12);

  // The next cut starts by swivelling from +y into its own direction (-x).
  const auto next = knife.Compensate({{0, 0}, {-50, 0}});
  EXPECT_NEAR(next.front().y, 10, 1e-9);
  EXPECT_NEAR(next.back().x, -60, 1e-9);
  EXPECT_GT(next.size(), 3u);

  // Gentle corners get one point in the mean direction; repeated points and
  // a cut without length do not divide by zero.
  DragKnifeCompensator gentle(10, 30);
  EXPECT_EQ(gentle.Compensate({{0, 0}, {100, 0}, {100, 0}, {200, 10}}).size(), 3u);
  for (const auto& p : gentle.Compensate({{5, 5}, {5, 5}}))
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  for (const auto& p : gentle.Compensate({{0, 0}, {100, 0}, {0, 0}})) EXPECT_TRUE(std::isfinite(p.x));
}

TEST_F(DragKnife, OffsetZeroLeavesTheTextAsItWas) {
  const std::string plain = CutText([](CutJobBuilder& b) { LetterA(b, 0, kBlack); }, 0);
  settings_.cutting.bladeCornerAngle = 5;
  EXPECT_EQ(CutText([](CutJobBuilder& b) { LetterA(b, 0, kBlack); }, 0), plain);
}

}  // namespace
