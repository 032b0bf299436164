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

// Adds two helpers to the cut-job fixture: a name for the delivered file and a scan of the
// temporary folder for files left half-written.
class Pipeline : public CutJobFixture {
 protected:
  // A reference bound to the base fixture's jobFile_, so it always names the file the current job
  // writes; the base member is built before this one, so the binding is valid.
  const std::string& outFile_ = jobFile_;

  // Collects every entry in the temporary folder whose name contains ".part" anywhere, so an empty
  // result means delivery left no partial file behind.
  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".part") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

// The whole expected output for BlackSquare: the header "BJ5;", an empty line, one cutting line,
// the return, the PRPU127,0 step and PG0, each ended by a line feed.
const std::string kSquareText =
    "BJ5;\n\nPAPU0,1000PDPR0,-1000 1000,0 0,1000 PA0,1000;\nPAPU1000,0;\nPRPU127,0;\nPG0;\n";

// With nothing drawn, DrvEndDoc reports false, while EndDoc still returns the header and its empty
// line.
TEST_F(Pipeline, EmptyDrawingGivesTheHeaderAlone) {
  builder_.BeginDoc();
  EXPECT_FALSE(builder_.DrvEndDoc());
  builder_.BeginDoc();
  EXPECT_EQ(builder_.EndDoc(), "BJ5;\n\n");
}

TEST_F(Pipeline, TheTextIsEveryLineFollowedByALineFeed) {
  EXPECT_TRUE(Cut(BlackSquare).IsOk());
  EXPECT_EQ(ReadWholeFile(outFile_), kSquareText);
  EXPECT_EQ(JoinCommandText(builder_.hpgl), kSquareText);
  EXPECT_TRUE(LeftoverFiles().empty());
  EXPECT_TRUE(builder_.messages.empty());
}

// The progress callback records each stage name and asks for a stop on "layout"; the throw comes
// before a third stage is reported and before any file exists.
TEST_F(Pipeline, AStopEndsTheBuildBetweenStages) {
  orvex::stop_source source;
  stop_ = source.get_token();
  std::vector<std::string> stages;
  progress_ = [&](std::string_view stage, double) {
    stages.emplace_back(stage);
    if (stage == "layout") source.request_stop();
  };
  EXPECT_THROW(Cut(BlackSquare), JobCanceled);
  EXPECT_EQ(stages, (std::vector<std::string>{"join", "layout"}));
  EXPECT_FALSE(std::filesystem::exists(outFile_));
}

// After a full cut, BeginDoc must reset the text to the header lines and clear the polygons, the
// path and beginPolygon (-1).
TEST_F(Pipeline, BeginDocDiscardsThePreviousDocument) {
  ASSERT_TRUE(Cut(BlackSquare).IsOk());
  builder_.BeginDoc();
  EXPECT_EQ(builder_.hpgl, (std::vector<std::string>{"BJ5;", ""}));
  EXPECT_TRUE(builder_.polygons.empty());
  EXPECT_EQ(builder_.path.Count(), 0u);
  EXPECT_EQ(builder_.beginPolygon, -1);

  builder_.PolygonPenUp({5, 5});
  builder_.PolygonPenUp({50, 5});
  EXPECT_TRUE(builder_.DrvSendPage());
  EXPECT_EQ(builder_.beginPolygon, 2);
}

// The second search starts at the first match, so the end line must come after the start line.
TEST_F(Pipeline, StageLogLinesAreWritten) {
  Cut(BlackSquare);
  const std::string text = ReadWholeFile(log_.Current());
  const auto starting = text.find("TPrinter.DrvEndDoc starting");
  ASSERT_NE(starting, std::string::npos);
  EXPECT_NE(text.find("TPrinter.DrvEndDoc end initial polygons", starting), std::string::npos);
}

// Clean-up choices: a straight four-point line keeps its collinear middle
// points only when neither the joining nor the plain clean-up runs.
TEST_F(Pipeline, CleanUpAndJoiningChoices) {
  // hpgl[2] is checked because the first two lines are the header "BJ5;" and the empty line.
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
    dev_.Flags = c.flags;
    dev_.dmSamePoint = c.samePoint;
    Cut([](CutJobBuilder& p) {
      p.MoveTo(0, 0, kBlack);
      for (int x = 100; x <= 300; x += 100) p.LineTo(x, 0, kBlack);
    });
    ASSERT_GE(builder_.hpgl.size(), 3u);
    EXPECT_EQ(builder_.hpgl[2], c.line) << std::hex << c.flags << " same point " << std::dec << c.samePoint;
  }
}

// The joining search widens in steps of 5 and stops below 5 x dmSamePoint:
// ends 47 apart join only when the search may reach 50.
TEST_F(Pipeline, JoiningSearchReachesFiveTimesSamePoint) {
  // Worked numbers: with samePoint 10 the search widths 5, 10, …, 45 stay below 50, so 47 is never
  // reached and two cuts remain; with 11 the search reaches 50 and joins them into one.
  for (const auto& [samePoint, cuts] : {std::pair{10, 2}, std::pair{11, 1}}) {
    dev_.dmSamePoint = samePoint;
    Cut([](CutJobBuilder& p) {
      p.MoveTo(0, 0, kBlack);
      p.LineTo(1000, 0, kBlack);
      p.MoveTo(1047, 0, kBlack);
      p.LineTo(2000, 500, kBlack);
    });
    int penDownLines = 0;
    // Each cut writes one line holding "PDPR", so the bool adds 0 or 1 per line.
    for (const std::string& line : builder_.hpgl) penDownLines += line.find("PDPR") != std::string::npos;
    EXPECT_EQ(penDownLines, cuts) << "same point " << samePoint;
  }
}

// A lone move leaves no path, so only the return to 0,0 and the closing lines follow the header;
// with DMF_WEEDBORDER a 202-unit square is still cut around that empty box.
TEST_F(Pipeline, EverythingRemovedByCleanUpLeavesAnEmptyJobBox) {
  const auto lonePoint = [](CutJobBuilder& p) { p.MoveTo(500, 500, kBlack); };
  Cut(lonePoint);
  EXPECT_EQ(ReadWholeFile(outFile_), "BJ5;\n\nPAPU0,0;\nPRPU127,0;\nPG0;\n");

  dev_.SetFlag(DMF_WEEDBORDER, true);
  Cut(lonePoint);
  EXPECT_EQ(ReadWholeFile(outFile_),
            "BJ5;\n\nPAPU0,0PDPR202,0 0,202 -202,0 PA0,0;\nPAPU202,0;\nPRPU127,0;\nPG0;\n");
}

TEST_F(Pipeline, UnrollSpeedCorrectionIsCarriedBackToTheSettings) {
  dev_.dmUnrollCount = 1;
  dev_.dmUnrollVel = 0;
  dev_.SetFlag(DMF_SENDSPEED, true);
  const SettingsCorrections corrections = CorrectionsFor(dev_);
  EXPECT_EQ(corrections.dmUnrollVel, 15);
  EXPECT_FALSE(corrections.dmStepCount);
  Cut(BlackSquare);
  EXPECT_EQ(settings_.userDevMode.dmUnrollVel, 15);
  EXPECT_EQ(builder_.hpgl[2], "UV9;");
  // The builder writes the corrected speed from settings that were not corrected.
  dev_.dmUnrollVel = 0;
  builder_.settings = dev_;
  builder_.BeginDoc();
  BlackSquare(builder_);
  builder_.EndDoc();
  EXPECT_EQ(builder_.hpgl[2], "UV9;");
  EXPECT_EQ(builder_.settings.dmUnrollVel, 0);
}

TEST_F(Pipeline, FailureWhileBuildingTheTextReachesTheCallerAndNothingIsDelivered) {
  // A step count of two billion makes building the text throw std::length_error, and no output
  // file may appear.
  dev_.dmStepCount = 2000000000;
  EXPECT_THROW(Cut(BlackSquare), std::length_error);
  EXPECT_FALSE(std::filesystem::exists(outFile_));
}

}  // namespace
