// The preview and cut jobs on their own: what a result carries, stopping
// through the token, corrected values written from settings left alone, and preview geometry
// that repaints at any size without the vertex file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cutjob/settings_corrections.h"
#include "job/job_processor.h"
#include "settings/app_settings.h"
#include "settings/job_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kOrange = 0xFF0080FF;  // pen 8: never cut

class Job : public ::testing::Test {
 protected:
  Job() : log_(dir_.Path().string(), "job"), logScope_(log_) {
    settings_.DefaultProperties();
    settings_.originLocation = OlLr;  // no quarter turn
    settings_.vertexFileName = jobFile_;
    WriteWholeFile(jobFile_, VertexRectangle(72, 72, kRed).Bytes());
  }

  TempDir dir_;
  LogOutput log_;
  LogScope logScope_;
  std::string jobFile_ = dir_.File("job.tmp");
  AppSettings settings_{dir_.File("settings.ini")};
  JobInput input_;
  JobProcessor processor_;
};

TEST_F(Job, ACutReturnsItsTextSizeLineAndPreviewAndTouchesNothingElse) {
  std::vector<std::string> stages;
  const CutJobResult result =
      processor_.Cut(JobSettingsOf(settings_), input_, {},
                     [&](std::string_view stage, double) { stages.emplace_back(stage); });
  ASSERT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
  EXPECT_EQ(result.commandText,
            "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n");
  EXPECT_EQ(result.sizeLine, "Preview size (1,1) inches  (2.54,2.54) cm   5 segments");
  ASSERT_NE(result.preview.path, nullptr);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(stages.front(), "read");
  EXPECT_EQ(stages.back(), "commands");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("settings.ini"))) << "a job never saves the settings";
  EXPECT_NE(ReadWholeFile(log_.Current()).find("Tprocess10Form.PrintButtonClick:enddoc starting"),
            std::string::npos);
}

TEST_F(Job, ACutWritesCorrectedValuesFromSettingsItLeavesAlone) {
  // A non-positive unroll speed with speeds sent, a non-positive
  // copies-per-row count with further copies: written as 15 and 1.
  settings_.userDevMode.dmUnrollCount = 1;
  settings_.userDevMode.dmUnrollVel = 0;
  settings_.userDevMode.SetFlag(DMF_SENDSPEED, true);
  settings_.userDevMode.dmCopies = 2;
  settings_.userDevMode.dmStepCount = -3;
  const JobSettings job = JobSettingsOf(settings_);
  const CutJobResult result = processor_.Cut(job, input_);
  ASSERT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
  EXPECT_NE(result.commandText.find("\nUV9;\n"), std::string::npos) << result.commandText;
  EXPECT_NE(result.commandText.find("\nej1;\n"), std::string::npos) << result.commandText;

  // The same text from the settings corrected beforehand.
  JobSettings corrected = job;
  EXPECT_EQ(CorrectSettings(corrected.record), (SettingsCorrections{15, 1}));
  EXPECT_EQ(processor_.Cut(corrected, input_).commandText, result.commandText);
}

TEST_F(Job, AStopEndsTheJobAsCanceledWithoutText) {
  orvex::stop_source stopped;
  stopped.request_stop();
  EXPECT_TRUE(processor_.Cut(JobSettingsOf(settings_), input_, stopped.get_token()).result.IsCanceled());
  EXPECT_TRUE(processor_.Preview(JobSettingsOf(settings_), input_, stopped.get_token()).result.IsCanceled());

  // Stopped between two stages of the build, from its own progress report.
  orvex::stop_source source;
  const CutJobResult result = processor_.Cut(JobSettingsOf(settings_), input_, source.get_token(),
                                             [&](std::string_view stage, double) {
                                               if (stage == "order") source.request_stop();
                                             });
  EXPECT_TRUE(result.result.IsCanceled());
  EXPECT_TRUE(result.commandText.empty());

  // The next job with a fresh token is not affected.
  EXPECT_TRUE(processor_.Cut(JobSettingsOf(settings_), input_).result.IsOk());
}

TEST_F(Job, PreviewGeometryRepaintsAtAnySizeWithoutTheVertexFile) {
  const PreviewResult result = processor_.Preview(JobSettingsOf(settings_), input_);
  ASSERT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
  std::filesystem::remove(jobFile_);

  // 72 x 72 points: the smaller area side less 11 pixels over 72 points and
  // the 5-point top margin.
  const PreviewArea small{0, 0, 947, 455};
  const PreviewArea large{10, 20, 1894, 910};
  EXPECT_DOUBLE_EQ(static_cast<double>(result.preview.ScaleFor(small)), 444.0 / 77);
  EXPECT_DOUBLE_EQ(static_cast<double>(result.preview.ScaleFor(large)), 899.0 / 77);
  const auto a = PreviewPathFor(result.preview, small);
  const auto b = PreviewPathFor(result.preview, large);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->Count(), b->Count());
  const ExtendedPoint last = a->GetPoint(a->Count() - 1).point;
  EXPECT_NEAR(static_cast<double>(last.x), 8 * 444.0 / 77, 1e-9) << "the left margin is 8 points";
  EXPECT_NEAR(static_cast<double>(b->GetPoint(b->Count() - 1).point.x), 8 * 899.0 / 77, 1e-9);
  EXPECT_EQ(b->drawWindow.left, 10);
}

TEST_F(Job, GivenRecordsAreUsedInsteadOfTheFile) {
  const PreviewResult read = processor_.Preview(JobSettingsOf(settings_), input_);
  std::filesystem::remove(jobFile_);
  input_.records = read.records;
  const CutJobResult result = processor_.Cut(JobSettingsOf(settings_), input_);
  EXPECT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
  input_.records.reset();
  const CutJobResult missing = processor_.Cut(JobSettingsOf(settings_), input_);
  EXPECT_TRUE(missing.result.IsFailed());
  EXPECT_NE(missing.result.message.find(jobFile_), std::string::npos) << missing.result.message;
}

TEST_F(Job, ShapesInTheNeverCutColourAreCountedAndAJobOfOnlyThemIsNoCut) {
  WriteWholeFile(jobFile_, VertexRectangle(72, 72, kOrange).Bytes() + VertexRectangle(36, 36, kRed).Bytes());
  const CutJobResult some = processor_.Cut(JobSettingsOf(settings_), input_);
  ASSERT_TRUE(some.result.IsOk() && !some.empty) << some.result.message;
  ASSERT_EQ(some.warnings.size(), 1u);
  EXPECT_EQ(some.warnings[0],
            "1 of 2 shapes are not cut: their colour is nearest to orange (pen 8), which is never cut");

  WriteWholeFile(jobFile_, VertexRectangle(72, 72, kOrange).Bytes());
  const CutJobResult none = processor_.Cut(JobSettingsOf(settings_), input_);
  EXPECT_TRUE(none.result.IsFailed());
  EXPECT_EQ(none.result.message, kNothingToCutMessage);
  EXPECT_TRUE(none.commandText.empty());
  // The preview still shows them, with the warning.
  const PreviewResult preview = processor_.Preview(JobSettingsOf(settings_), input_);
  EXPECT_TRUE(preview.result.IsOk() && !preview.empty) << preview.result.message;
  EXPECT_EQ(preview.warnings.size(), 1u);
}

}  // namespace

// Every origin corner and window size: the whole job, margins included, is
// drawn inside the preview area (the bottom and right edges were cut off
// once the margins were scaled past the area's reserve).
TEST_F(Job, ThePreviewDrawsTheWholeJobInsideTheAreaAtEverySize) {
  settings_.vertexFileName = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
  const PreviewArea areas[] = {{0, 0, 947, 455}, {0, 0, 1300, 820}, {0, 0, 300, 900}, {0, 0, 2400, 200}};
  for (const OriginCorner origin : {OlUl, OlLl, OlUr, OlLr}) {
    settings_.originLocation = origin;
    const PreviewResult result = processor_.Preview(JobSettingsOf(settings_), input_);
    ASSERT_TRUE(result.result.IsOk() && !result.empty) << result.result.message;
    for (const PreviewArea& area : areas) {
      SCOPED_TRACE(std::to_string(origin) + " at " + std::to_string(area.width) + " x " +
                   std::to_string(area.height));
      const auto path = PreviewPathFor(result.preview, area);
      ASSERT_TRUE(path);
      const ExtendedRect bounds = path->GetBounds();
      EXPECT_GE(bounds.left, 0);
      EXPECT_GE(bounds.top, 0);
      EXPECT_LE(bounds.right, area.width - 1);
      EXPECT_LE(bounds.bottom, area.height - 1);
    }
  }
}
