// Job statistics read from the command text itself, on jobs whose lengths
// and times are worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cut_job_fixture.h"
#include "cutjob/job_statistics.h"

namespace {

// The golden three-shape job with default settings: a line, a triangle and a
// square cut in that order, then the end move and the job advance.
const std::string kThreeShapes =
    "BJ5;\n\n"
    "PAPU1500,1300PDPRPA1500,300;\n"
    "PAPU2000,800PDPR500,-800 500,800 PA2000,800;\n"
    "PAPU0,2800PDPR0,-1000 1000,0 0,1000 PA0,2800;\n"
    "PAPU3000,0;\nPRPU127,0;\nPG0;\n";

TEST(JobStatistics, LengthsExtentAndTimesOfAJobWorkedOutByHand) {
  const JobStatistics s = ComputeJobStatistics(kThreeShapes);
  const long double side = std::hypot(500.0L, 800.0L);  // the triangle's slanted sides
  const long double cut = 1000 + (2 * side + 1000) + 4000;
  // Raised: origin to the line, line to triangle, triangle to square, square
  // to the end point (3000,0), then the 127-unit advance.
  const long double travel = std::hypot(1500.0L, 1300.0L) + std::hypot(500.0L, 500.0L) +
                             std::hypot(2000.0L, 2000.0L) + std::hypot(3000.0L, 2800.0L) + 127;
  EXPECT_EQ(s.paths, 3);
  EXPECT_NEAR(s.cutLength, cut, 1e-6);
  EXPECT_NEAR(s.travel, travel, 1e-6);
  EXPECT_NEAR(s.width, 3000, 1e-9);  // of the cuts, not of the end move
  EXPECT_NEAR(s.height, 2800, 1e-9);
  EXPECT_EQ(s.bytes, static_cast<std::int64_t>(kThreeShapes.size()));
  // No speed in the text: the documented default, in cm/s of 400 units.
  EXPECT_NEAR(s.cutSeconds, (cut + travel) / (kDefaultCutSpeed * 400), 1e-9);
  EXPECT_NEAR(s.transferSeconds, static_cast<long double>(kThreeShapes.size()) / 3840 + 3, 1e-9);

  EXPECT_EQ(JobStatisticsJson(s),
            "{\"paths\": 3, \"cut_length_mm\": 197.170, \"travel_mm\": 243.778, \"width_mm\": 75.000, "
            "\"height_mm\": 70.000, \"bytes\": 154, \"cut_seconds\": 1.13, \"transfer_seconds\": 3.04, "
            "\"transfer_mode\": \"none\", \"curve_tolerance_mm\": 0.0000, \"curve_deviation_mm\": 0.0000}");
}

TEST(JobStatistics, TransferTimeForTheChosenSerialPacing) {
  const std::string job(10000, ' ');  // three chunks
  struct Case {
    const char* name;
    int flow;
    int pauseMs;
    long double seconds;
    const char* json;
  };
  const Case cases[] = {
      {"chunks with the 3 s pause", 0, 3000, 10000 / 3840.0L + 3 * 3, "\"transfer_mode\": \"none\""},
      {"chunks with a shorter pause", 0, 500, 10000 / 3840.0L + 3 * 0.5L, "\"transfer_mode\": \"none\""},
      {"xonxoff runs at the line's speed", 1, 3000, 10000 / 3840.0L, "\"transfer_mode\": \"xonxoff\""},
      {"rtscts runs at the line's speed", 2, 500, 10000 / 3840.0L, "\"transfer_mode\": \"rtscts\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CuttingOptions options;
    options.serialFlowControl = c.flow;
    options.serialChunkPause = c.pauseMs;
    const JobStatistics s = ComputeJobStatistics(job, options);
    EXPECT_NEAR(s.transferSeconds, c.seconds, 1e-9);
    EXPECT_NE(JobStatisticsJson(s).find(c.json), std::string::npos) << JobStatisticsJson(s);
    const bool modeNamed = FormatJobStatistics(s).find(" with ") != std::string::npos;
    EXPECT_EQ(modeNamed, c.flow != 0) << FormatJobStatistics(s);
  }
}

TEST(JobStatistics, SpeedsToolsUnrollAndPacingFromTheText) {
  // Tool 2 cuts at VS 20 cm/s, travel at UV 40; the unroll line is raised
  // travel; a pen that goes down without moving is still a cut.
  const std::string text =
      "BJ5;\n\nUV40\nVS10,1\nVS20,2;\nPAPU 0,1 0,0 400,0 400,1 400,0\nPAPU0,0;\nsp2;\n"
      "PAPU0,0PDPR800,0 PA800,800;\nPAPU50,50PDPR\nPAPU400,0;\n";
  const JobStatistics s = ComputeJobStatistics(text);
  EXPECT_EQ(s.paths, 2);
  EXPECT_NEAR(s.cutLength, 1600, 1e-9);
  const long double travel =
      1 + 1 + 400 + 1 + 1 + 400 + 0 + std::hypot(750.0L, 750.0L) + std::hypot(350.0L, 50.0L);
  EXPECT_NEAR(s.travel, travel, 1e-9);
  EXPECT_NEAR(s.cutSeconds, 1600 / (20.0L * 400) + travel / (40.0L * 400), 1e-9);

  // 4001 bytes go out as two paced chunks.
  const JobStatistics big = ComputeJobStatistics(std::string(4001, ' '));
  EXPECT_NEAR(big.transferSeconds, 4001 / 3840.0L + 2 * kSerialPauseSeconds, 1e-9);
  EXPECT_EQ(ComputeJobStatistics("BJ5;\n\n").paths, 0);
}

class JobStatisticsOfACut : public CutJobFixture {};

TEST_F(JobStatisticsOfACut, TheCompensatedKnifeCutsFurtherOnTheSameCount) {
  const auto cut = [&](std::int32_t offset) {
    settings_.cutting.bladeOffset = offset;
    EXPECT_TRUE(Cut(BlackSquare).IsOk());
    return ComputeJobStatistics(ReadWholeFile(jobFile_));
  };
  const JobStatistics plain = cut(0);
  EXPECT_EQ(plain.paths, 1);
  EXPECT_NEAR(plain.cutLength, 4000, 1e-6);
  EXPECT_NEAR(PlotterUnitsToMm(plain.width), 25, 1e-9);
  const JobStatistics knife = cut(10);
  EXPECT_EQ(knife.paths, 1);
  EXPECT_GT(knife.cutLength, plain.cutLength);  // the swivel arcs
  EXPECT_EQ(
      FormatJobStatistics(plain),
      "1 path, cut 100.0 mm, travel 63.5 mm, extent 25.0 x 25.0 mm, 80 bytes; cutting about 0 s, serial "
      "transfer about 3 s");
}

}  // namespace
