// The cut job pipeline around the stages: beginning and ending a document,
// the clean-up choices, stopping between stages and the corrected settings.
// Delivery is the session's (tests/app).

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_job_fixture.h"
#include "cutjob/command_text.h"
#include "settings/stop_token.h"

namespace {

class Pipeline : public TCutJobFixture {
 protected:
  const std::string& outFile = jobFile;

  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".part") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

const std::string kSquareText =
    "BJ5;\n\nPAPU0,1000PDPR0,-1000 1000,0 0,1000 PA0,1000;\nPAPU1000,0;\nPRPU127,0;\nPG0;\n";

TEST_F(Pipeline, EmptyDrawingGivesTheHeaderAlone) {
  builder.BeginDoc();
  EXPECT_FALSE(builder.DrvEndDoc());
  builder.BeginDoc();
  EXPECT_EQ(builder.EndDoc(), "BJ5;\n\n");
}

TEST_F(Pipeline, TheTextIsEveryLineFollowedByALineFeed) {
  EXPECT_TRUE(Cut(BlackSquare).IsOk());
  EXPECT_EQ(ReadWholeFile(outFile), kSquareText);
  EXPECT_EQ(JoinCommandText(builder.hpgl), kSquareText);
  EXPECT_TRUE(LeftoverFiles().empty());
  EXPECT_TRUE(builder.messages.empty());
}

TEST_F(Pipeline, AStopEndsTheBuildBetweenStages) {
  orvex::stop_source source;
  stop = source.get_token();
  std::vector<std::string> stages;
  progress = [&](std::string_view stage, double) {
    stages.emplace_back(stage);
    if (stage == "layout") source.request_stop();
  };
  EXPECT_THROW(Cut(BlackSquare), JobCanceled);
  EXPECT_EQ(stages, (std::vector<std::string>{"join", "layout"}));
  EXPECT_FALSE(std::filesystem::exists(outFile));
}

TEST_F(Pipeline, BeginDocDiscardsThePreviousDocument) {
  ASSERT_TRUE(Cut(BlackSquare).IsOk());
  builder.BeginDoc();
  EXPECT_EQ(builder.hpgl, (std::vector<std::string>{"BJ5;", ""}));
  EXPECT_TRUE(builder.polygons.empty());
  EXPECT_EQ(builder.path.Count(), 0u);
  EXPECT_EQ(builder.BeginPolygon, -1);

  builder.PolygonPenUp({5, 5});
  builder.PolygonPenUp({50, 5});
  EXPECT_TRUE(builder.DrvSendPage());
  EXPECT_EQ(builder.BeginPolygon, 2);
}

TEST_F(Pipeline, StageLogLinesAreWritten) {
  Cut(BlackSquare);
  const std::string text = ReadWholeFile(log.Current());
  const auto starting = text.find("TPrinter.DrvEndDoc starting");
  ASSERT_NE(starting, std::string::npos);
  EXPECT_NE(text.find("TPrinter.DrvEndDoc end initial polygons", starting), std::string::npos);
}

// Clean-up choices: a straight four-point line keeps its collinear middle
// points only when neither the joining nor the plain clean-up runs.
TEST_F(Pipeline, CleanUpAndJoiningChoices) {
  const struct {
    std::int32_t flags;
    std::int32_t samePoint;
    const char* line;
  } cases[] = {
      {0x94, 10, "PAPU0,0PDPR200,0 PA300,0;"},
      {0x94, 0, "PAPU0,0PDPR100,0 100,0 PA300,0;"},
      {0x90, 10, "PAPU0,0PDPR200,0 PA300,0;"},
  };
  for (const auto& c : cases) {
    dev.Flags = c.flags;
    dev.dmSamePoint = c.samePoint;
    Cut([](CutJobBuilder& p) {
      p.moveto(0, 0, kBlack);
      for (int x = 100; x <= 300; x += 100) p.lineto(x, 0, kBlack);
    });
    ASSERT_GE(builder.hpgl.size(), 3u);
    EXPECT_EQ(builder.hpgl[2], c.line) << std::hex << c.flags << " same point " << std::dec << c.samePoint;
  }
}

// The joining search widens in steps of 5 and stops below 5 x dmSamePoint:
// ends 47 apart join only when the search may reach 50.
TEST_F(Pipeline, JoiningSearchReachesFiveTimesSamePoint) {
  for (const auto& [samePoint, cuts] : {std::pair{10, 2}, std::pair{11, 1}}) {
    dev.dmSamePoint = samePoint;
    Cut([](CutJobBuilder& p) {
      p.moveto(0, 0, kBlack);
      p.lineto(1000, 0, kBlack);
      p.moveto(1047, 0, kBlack);
      p.lineto(2000, 500, kBlack);
    });
    int penDownLines = 0;
    for (const std::string& line : builder.hpgl) penDownLines += line.find("PDPR") != std::string::npos;
    EXPECT_EQ(penDownLines, cuts) << "same point " << samePoint;
  }
}

TEST_F(Pipeline, EverythingRemovedByCleanUpLeavesAnEmptyJobBox) {
  const auto lonePoint = [](CutJobBuilder& p) { p.moveto(500, 500, kBlack); };
  Cut(lonePoint);
  EXPECT_EQ(ReadWholeFile(outFile), "BJ5;\n\nPAPU0,0;\nPRPU127,0;\nPG0;\n");

  dev.SetFlag(DMF_WEEDBORDER, true);
  Cut(lonePoint);
  EXPECT_EQ(ReadWholeFile(outFile),
            "BJ5;\n\nPAPU0,0PDPR202,0 0,202 -202,0 PA0,0;\nPAPU202,0;\nPRPU127,0;\nPG0;\n");
}

TEST_F(Pipeline, UnrollSpeedCorrectionIsCarriedBackToTheSettings) {
  dev.dmUnrollCount = 1;
  dev.dmUnrollVel = 0;
  dev.SetFlag(DMF_SENDSPEED, true);
  const SettingsCorrections corrections = CorrectionsFor(dev);
  EXPECT_EQ(corrections.dmUnrollVel, 15);
  EXPECT_FALSE(corrections.dmStepCount);
  Cut(BlackSquare);
  EXPECT_EQ(settings.UserDevMode.dmUnrollVel, 15);
  EXPECT_EQ(builder.hpgl[2], "UV9;");
  // The builder writes the corrected speed from settings that were not corrected.
  dev.dmUnrollVel = 0;
  builder.settings = dev;
  builder.BeginDoc();
  BlackSquare(builder);
  builder.EndDoc();
  EXPECT_EQ(builder.hpgl[2], "UV9;");
  EXPECT_EQ(builder.settings.dmUnrollVel, 0);
}

TEST_F(Pipeline, FailureWhileBuildingTheTextReachesTheCallerAndNothingIsDelivered) {
  dev.dmStepCount = 2000000000;
  EXPECT_THROW(Cut(BlackSquare), std::length_error);
  EXPECT_FALSE(std::filesystem::exists(outFile));
}

}  // namespace
