// The cut job pipeline around the stages: beginning and ending a document,
// the clean-up choices, and delivery to a file or an output port.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_job_fixture.h"

namespace {

class TFakePort : public TOutputPort {
 public:
  TDeliveryResult answer = TDeliveryResult::Ok();
  std::vector<std::string> sent;
  TDeliveryResult send_message(const std::string& text) override {
    sent.push_back(text);
    return answer;
  }
};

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

TEST_F(Pipeline, EmptyDrawingDeliversTheHeaderAlone) {
  builder.BeginDoc();
  EXPECT_FALSE(builder.DrvEndDoc());
  const TDeliveryResult result = builder.EndDoc();
  EXPECT_TRUE(result.Delivered());
  EXPECT_EQ(ReadWholeFile(outFile), "BJ5;\n\n");
  EXPECT_EQ(rec.saveDialogNames, std::vector<std::string>{"FileOutput.txt"});
  EXPECT_EQ(rec.messages, std::vector<std::string>{"file written"});
}

TEST_F(Pipeline, ExistingFileIsReplacedByExactlyTheCommandText) {
  WriteWholeFile(outFile, std::string(5000, 'x') + "\nold job\n");
  EXPECT_TRUE(Cut(BlackSquare).Delivered());
  EXPECT_EQ(ReadWholeFile(outFile), kSquareText);
  EXPECT_EQ(rec.messages, std::vector<std::string>{"file written"});
  EXPECT_TRUE(LeftoverFiles().empty());
}

TEST_F(Pipeline, CanceledSaveDialogWritesAndShowsNothing) {
  rec.saveFileName.reset();
  const TDeliveryResult result = Cut(BlackSquare);
  EXPECT_EQ(result.status, TDeliveryStatus::DS_Canceled);
  EXPECT_FALSE(std::filesystem::exists(outFile));
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(Pipeline, FileThatCannotBeWrittenIsAFailureNeverFileWritten) {
  const std::string blocked = dir.file("taken");
  std::filesystem::create_directory(blocked);
  for (const std::string& target : {dir.file("missing/out.txt"), blocked}) {
    rec.messages.clear();
    rec.saveFileName = target;
    const TDeliveryResult result = Cut(BlackSquare);
    EXPECT_EQ(result.status, TDeliveryStatus::DS_Failed) << target;
    EXPECT_NE(result.reason.find(target), std::string::npos) << result.reason;
    EXPECT_EQ(rec.messages, std::vector<std::string>{result.reason});
  }
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_TRUE(LeftoverFiles().empty());
}

TEST_F(Pipeline, NameDifferingOnlyInCaseIsADevicePort) {
  builder.SetPortName("file output");
  const TDeliveryResult result = Cut(BlackSquare);
  EXPECT_EQ(result.status, TDeliveryStatus::DS_Failed);
  EXPECT_EQ(result.reason, "unable to open port to send data to cutter");
  EXPECT_EQ(rec.openedPorts, std::vector<std::string>{"file output"});
  EXPECT_TRUE(rec.saveDialogNames.empty());
  EXPECT_EQ(rec.messages, std::vector<std::string>{"unable to open port to send data to cutter"});
  EXPECT_NE(ReadWholeFile(log.Current()).find("TPrinter.EndDoc"), std::string::npos);
}

TEST_F(Pipeline, OpenPortGetsTheWholeTextInOneCallAndItsOutcomeIsKept) {
  TFakePort port;
  rec.port = &port;
  builder.SetPortName("/dev/cu.usbmodem1");
  EXPECT_TRUE(Cut(BlackSquare).Delivered());
  EXPECT_EQ(port.sent, std::vector<std::string>{kSquareText});

  port.answer = TDeliveryResult::Failed("cable pulled after 12 bytes");
  TDeliveryResult result = Cut(BlackSquare);
  EXPECT_EQ(result.status, TDeliveryStatus::DS_Failed);
  EXPECT_EQ(result.reason, "cable pulled after 12 bytes");

  port.answer = TDeliveryResult::Canceled();
  EXPECT_EQ(Cut(BlackSquare).status, TDeliveryStatus::DS_Canceled);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(rec.openedPorts.size(), 3u);
}

TEST_F(Pipeline, BeginDocDiscardsThePreviousDocument) {
  ASSERT_TRUE(Cut(BlackSquare).Delivered());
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

TEST_F(Pipeline, UnrollSpeedCorrectionStaysInTheSettings) {
  dev.dmUnrollCount = 1;
  dev.dmUnrollVel = 0;
  dev.SetFlag(DMF_SENDSPEED, true);
  Cut(BlackSquare);
  EXPECT_EQ(settings.UserDevMode.dmUnrollVel, 15);
  EXPECT_EQ(builder.hpgl[2], "UV9;");
}

TEST_F(Pipeline, FailureWhileBuildingTheTextReachesTheCallerAndNothingIsDelivered) {
  dev.dmStepCount = 2000000000;
  EXPECT_THROW(Cut(BlackSquare), std::length_error);
  EXPECT_FALSE(std::filesystem::exists(outFile));
  EXPECT_TRUE(rec.messages.empty());
}

}  // namespace
