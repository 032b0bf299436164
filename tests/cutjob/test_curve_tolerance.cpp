// Curves in a large job. The flattening tolerance grows with the job (a
// quarter of a hundredth of its smaller side), so a circle of 5 mm radius
// inside a 1 m frame comes out as a diamond; the cutting option
// CurveTolerance caps the tolerance. Measured on the command text: how far
// the cut strays from the true circle, and that the flattening's own measure
// of it (what the warning goes by) agrees.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cut_job_fixture.h"
#include "cutjob/command_reader.h"
#include "cutjob/job_statistics.h"
#include "support/artwork_shapes.h"

namespace {

constexpr long double kFrame = 40000;  // 1 m
constexpr long double kRadius = 200;   // 5 mm

void CircleInAFrame(CutJobBuilder& b) {
  Outline(b, {{0, 0}, {kFrame, 0}, {kFrame, kFrame}, {0, kFrame}}, CutJobFixture::kBlack);
  Circle(b, kFrame / 2, kFrame / 2, kRadius, CutJobFixture::kBlack);
}

// The largest distance between the circle and the cut of it in text: the
// pen-down steps that lie well inside the frame, around the middle of their
// own extent (the frame and the circle share their middle), with radius r.
long double DeviationFromCircle(const std::string& text, long double r) {
  std::vector<PlotMove> steps;
  long double minX = 1e30L, maxX = -1e30L, minY = 1e30L, maxY = -1e30L;
  ReadCommandText(text, [&](const PlotMove& m) {
    if (!m.penDown) return;
    steps.push_back(m);
    for (const ExtendedPoint& p : {m.from, m.to}) {
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
  });
  const ExtendedPoint centre{(minX + maxX) / 2, (minY + maxY) / 2};
  const auto distance = [&](const ExtendedPoint& p) { return std::hypot(p.x - centre.x, p.y - centre.y); };
  long double worst = 0;
  int onCircle = 0;
  for (const PlotMove& m : steps) {
    if (distance(m.from) > 4 * r || distance(m.to) > 4 * r) continue;  // the frame
    ++onCircle;
    const ExtendedPoint mid{(m.from.x + m.to.x) / 2, (m.from.y + m.to.y) / 2};
    // A chord strays furthest at its middle; its ends by their rounding.
    worst = std::max({worst, std::fabs(distance(m.from) - r), std::fabs(distance(m.to) - r),
                      std::fabs(distance(mid) - r)});
  }
  EXPECT_GE(onCircle, 4) << text;
  return worst;
}

class CurveToleranceTest : public CutJobFixture {};

TEST_F(CurveToleranceTest, TheCapKeepsASmallCircleInALargeJobRound) {
  const struct {
    const char* name;
    std::int32_t cap;             // CurveTolerance, plotter units
    std::int32_t scale;           // dmScale, percent
    long double tolerance;        // what the job gets, in units of the text
    long double lowest, highest;  // bounds of the largest deviation
  } cases[] = {
      // A diamond: r (1 - cos 45 degrees) = 58.6 units, 1.46 mm off.
      {"the growing rule", 0, 100, 100, 55, 62},
      {"capped at 0.1 mm", 4, 100, 4, 0, 4 + 1},
      {"capped at 0.025 mm", 1, 100, 1, 0, 1 + 1},
      // The cap is a length in the text: the job's scale does not widen it.
      {"capped at 0.1 mm, doubled", 4, 200, 4, 0, 4 + 1},
      {"a cap above the rule", 400, 100, 100, 0, 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.dmScale = c.scale;
    settings_.cutting.curveTolerance = c.cap;
    ASSERT_TRUE(Cut(CircleInAFrame).IsOk());
    EXPECT_NEAR(builder_.flattening.tolerance, c.tolerance, 1e-9);
    EXPECT_EQ(builder_.flattening.curves, 4u);
    const long double deviation = DeviationFromCircle(ReadWholeFile(jobFile_), kRadius * c.scale / 100);
    EXPECT_GE(deviation, c.lowest);
    EXPECT_LE(deviation, c.highest);
    // What the flattening measured agrees with the text, up to the text's
    // rounding to whole units (and a cubic's 0.03 % from a true circle).
    EXPECT_NEAR(builder_.flattening.deviation, deviation, 0.75);
  }
}

TEST_F(CurveToleranceTest, TheCapLeavesASmallJobAndTheTextWithoutItAlone) {
  // The circle alone already gets a tolerance of a unit: a cap of 1 mm
  // changes neither the tolerance nor the text.
  const auto circle = [](CutJobBuilder& b) { Circle(b, 500, 500, kRadius, kBlack); };
  ASSERT_TRUE(Cut(circle).IsOk());
  const std::string plain = ReadWholeFile(jobFile_);
  EXPECT_NEAR(builder_.flattening.tolerance, 1, 1e-9);
  settings_.cutting.curveTolerance = 40;
  ASSERT_TRUE(Cut(circle).IsOk());
  EXPECT_EQ(ReadWholeFile(jobFile_), plain);

  // A job without curves reports none, whatever its tolerance.
  ASSERT_TRUE(Cut(BlackSquare).IsOk());
  EXPECT_EQ(builder_.flattening.curves, 0u);
  EXPECT_EQ(CurveToleranceWarning(builder_.flattening), "");
}

TEST_F(CurveToleranceTest, ATenthOfAMillimetreOfToleranceCutsCurvesFarCloser) {
  // The rule's tolerance sets the segments' length: a 100 x 50 mm job gets
  // 0.125 mm, and its circle of 10 mm radius is cut in about 350 segments,
  // each 0.016 units off the circle (r (1 - cos(pi / n))).
  const auto sign = [](CutJobBuilder& b) {
    Outline(b, {{0, 0}, {4000, 0}, {4000, 2000}, {0, 2000}}, kBlack);
    Circle(b, 2000, 1000, 400, kBlack);
  };
  ASSERT_TRUE(Cut(sign).IsOk());
  EXPECT_NEAR(builder_.flattening.tolerance, 5, 1e-9);
  EXPECT_LT(builder_.flattening.deviation, 0.05);
  EXPECT_LT(DeviationFromCircle(ReadWholeFile(jobFile_), 400), 0.75);  // the text's rounding alone
  EXPECT_EQ(CurveToleranceWarning(builder_.flattening), "");
}

TEST(CurveToleranceWarning, OnlyCurvesCutFurtherThanATenthOfAMillimetreOff) {
  EXPECT_EQ(CurveToleranceWarning({100, 4, 4}), "");
  EXPECT_EQ(CurveToleranceWarning({100, 0, 0}), "");
  EXPECT_EQ(
      CurveToleranceWarning({100, 4, 58.6L}),
      "curves are cut up to 1.465 mm off their true line, more than 0.1 mm (curve tolerance 2.5 mm): small "
      "curves may come out with corners; the cutting option CurveTolerance (Curve Tolerance in the cutter "
      "properties) caps it");
  JobStatistics stats = ComputeJobStatistics("BJ5;\n\n", {}, {100, 4, 58.6L});
  EXPECT_NE(FormatJobStatistics(stats).find("; curve tolerance 2.500 mm, cut within 1.465 mm of the curves"),
            std::string::npos);
  EXPECT_NE(JobStatisticsJson(stats).find("\"curve_tolerance_mm\": 2.5000, \"curve_deviation_mm\": 1.4650}"),
            std::string::npos);
  stats.flattening.curves = 0;
  EXPECT_EQ(FormatJobStatistics(stats).find("curve tolerance"), std::string::npos);
}

}  // namespace
