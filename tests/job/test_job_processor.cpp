// The job processor's preview and cut actions on real vertex files: size
// lines, preview scale, what is drawn, what the cut delivers, and how every
// failure is reported.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/log.h"
#include "cutjob/cut_job_builder.h"
#include "settings/app_settings.h"
#include "job/job_processor.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;

// Records what the processor draws.
class TRecordingSurface : public TDrawSurface {
 public:
  struct TLine {
    TPointF from, to;
    TAlphaColor stroke;
  };
  void SetStrokeColor(TAlphaColor color) override { stroke = color; }
  void SetFillColor(TAlphaColor color) override { fill = color; }
  void DrawLine(const TPointF& from, const TPointF& to, float) override { lines.push_back({from, to, stroke}); }
  void FillRect(const TRectF& rect, float, float) override {
    fills.push_back(rect);
    fillColors.push_back(fill);
  }
  bool AllFinite() const {
    for (const TLine& l : lines)
      if (!std::isfinite(l.from.x) || !std::isfinite(l.from.y) || !std::isfinite(l.to.x) || !std::isfinite(l.to.y))
        return false;
    return true;
  }
  TAlphaColor stroke = 0, fill = 0;
  std::vector<TLine> lines;
  std::vector<TRectF> fills;
  std::vector<TAlphaColor> fillColors;
};

class Processor : public ::testing::Test {
 protected:
  Processor()
      : log(dir.path().string(), "test"), logScope(log), hostScope(host), settings(dir.file("settings.ini")) {
    settings.load();
    settings.FOriginLocation = OL_LR;  // no quarter turn unless a test asks
    settings.FFileName = jobFile;
    builder.options = &settings;
    processor.options = &settings;
    processor.builder = &builder;
    processor.previewCanvas = &canvas;
  }

  void WriteJob(const TVertexJob& job) { WriteWholeFile(jobFile, job.Bytes()); }
  std::string LastSizeLine() const { return host.sizeLines.empty() ? "" : host.sizeLines.back(); }

  TTempDir dir;
  TLogOutput log;
  TLogScope logScope;
  TRecordingHost host;
  THostScope hostScope;
  AppSettings settings;
  CutJobBuilder builder;
  TRecordingSurface canvas;
  JobProcessor processor;
  std::string jobFile = dir.file("job.tmp");
  std::string outFile = dir.file("out.txt");
};

TEST_F(Processor, PreviewSizeLineIncludesTheMarginsAndScalesByTheTighterAxis) {
  WriteJob(VertexRectangle(144, 72, kRed));
  ASSERT_TRUE(processor.PreviewButtonClick());
  EXPECT_EQ(host.sizeLines.front(), "Preview size ");
  EXPECT_EQ(LastSizeLine(), "Preview size (2.11,1.07) inches  (5.36,2.72) cm   5 segments");
  // x would fit 936/144 = 6.5 pixels per point, y only 444/72.
  EXPECT_DOUBLE_EQ(static_cast<double>(processor.Scale.x), 444.0 / 72);
  EXPECT_DOUBLE_EQ(static_cast<double>(processor.Scale.y), 444.0 / 72);
  EXPECT_EQ(processor.MinMaxState, TMM_Draw);
  EXPECT_TRUE(host.messages.empty());

  // Drawn on the background: the rectangle's four sides in its own colour,
  // its top-left corner at the 8 and 5 point margins.
  ASSERT_EQ(canvas.fills.size(), 1u);
  EXPECT_EQ(canvas.fillColors[0], kPreviewBackground);
  EXPECT_EQ(canvas.fills[0].Right, 947);
  EXPECT_EQ(canvas.fills[0].Bottom, 455);
  ASSERT_EQ(canvas.lines.size(), 4u);
  EXPECT_EQ(canvas.lines[0].stroke, kRed);
  const double scale = 444.0 / 72;
  EXPECT_NEAR(canvas.lines[3].to.x, 8 * scale, 1e-3);
  EXPECT_NEAR(canvas.lines[3].to.y, (72 + 5) * scale, 1e-3) << "the file's y = 0 is the bottom edge";
}

TEST_F(Processor, QuarterTurnSwapsThePreviewSizeButNotTheCutSize) {
  settings.FOriginLocation = OL_UR;  // 90 degrees
  WriteJob(VertexRectangle(144, 72, kRed));
  ASSERT_TRUE(processor.PreviewButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size (1.11,2.07) inches  (2.82,5.26) cm   5 segments");

  processor.selectedPort = "File Output";
  host.saveFileName = outFile;
  ASSERT_TRUE(processor.PrintButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size (2,1) inches  (5.08,2.54) cm   5 segments");
}

TEST_F(Processor, CutToFileDeliversTheCommandTextAndDrawsThePreview) {
  WriteJob(VertexRectangle(72, 72, kRed));
  processor.selectedPort = "File Output";
  host.saveFileName = outFile;
  ASSERT_TRUE(processor.PrintButtonClick());
  EXPECT_EQ(processor.LastCutOutcome(), TCutOutcome::CO_Delivered);
  EXPECT_EQ(ReadWholeFile(outFile),
            "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n");
  EXPECT_EQ(host.messages, (std::vector<std::string>{"file written"}));
  EXPECT_EQ(processor.MinMaxState, TMM_Print);
  EXPECT_EQ(canvas.lines.size(), 4u) << "the print pass also builds the preview";

  AppSettings stored(dir.file("settings.ini"));
  stored.load();
  EXPECT_EQ(stored.FPrinter, "File Output");
}

TEST_F(Processor, DecliningTheSaveDialogIsNotASuccessfulCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  processor.selectedPort = "File Output";
  host.saveFileName.reset();
  EXPECT_FALSE(processor.PrintButtonClick());
  EXPECT_EQ(processor.LastCutOutcome(), TCutOutcome::CO_Canceled);
  EXPECT_FALSE(std::filesystem::exists(outFile));
}

TEST_F(Processor, AnUnwritableOutputFileFailsTheCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  processor.selectedPort = "File Output";
  host.saveFileName = dir.file("no-such-folder/out.txt");
  EXPECT_FALSE(processor.PrintButtonClick());
  EXPECT_EQ(processor.LastCutOutcome(), TCutOutcome::CO_Failed);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("no-such-folder"), std::string::npos) << host.messages[0];
}

TEST_F(Processor, CutWithoutASelectedPortAsksForOneAndReadsNothing) {
  processor.selectedPort.reset();  // and no vertex file either
  EXPECT_FALSE(processor.PrintButtonClick());
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Please select a printer driver in drop down to right of cut button."}));
  EXPECT_EQ(processor.LastCutOutcome(), TCutOutcome::CO_NoPort);
  EXPECT_FALSE(std::filesystem::exists(dir.file("settings.ini")));
}

TEST_F(Processor, AMissingVertexFileIsReportedAndClearsThePreview) {
  EXPECT_FALSE(processor.PreviewButtonClick());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("preview exception occurred ", 0), 0u) << host.messages[0];
  EXPECT_NE(host.messages[0].find(jobFile), std::string::npos) << host.messages[0];
  EXPECT_EQ(canvas.fills.size(), 1u) << "the area is cleared to the background";
  EXPECT_TRUE(canvas.lines.empty());
  EXPECT_EQ(LastSizeLine(), "Preview size ");

  host.messages.clear();
  processor.selectedPort = "/dev/cu.usbmodem1";
  EXPECT_FALSE(processor.PrintButtonClick());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("cut exception occurred ", 0), 0u) << host.messages[0];
  EXPECT_EQ(processor.LastCutOutcome(), TCutOutcome::CO_Failed);
  AppSettings stored(dir.file("settings.ini"));
  stored.load();
  EXPECT_EQ(stored.FPrinter, "/dev/cu.usbmodem1") << "the port choice is kept after a failed cut";
}

TEST_F(Processor, AnEmptyJobShowsAnEmptyPreviewAndStartsNoDocument) {
  WriteWholeFile(jobFile, std::string(95, '\0'));  // less than one whole record
  EXPECT_TRUE(processor.PreviewButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size ");
  EXPECT_TRUE(canvas.lines.empty());

  processor.selectedPort = "File Output";
  host.saveFileName = outFile;
  EXPECT_TRUE(processor.PrintButtonClick());
  EXPECT_EQ(processor.LastCutOutcome(), TCutOutcome::CO_EmptyJob);
  EXPECT_FALSE(std::filesystem::exists(outFile));
  EXPECT_TRUE(builder.hpgl.empty()) << "no document was started";
}

// One straight horizontal or vertical line, or a single point, has no extent
// on one or both axes; the preview must still get finite coordinates.
TEST_F(Processor, ArtworkWithoutWidthOrHeightIsSizedByTheOtherAxis) {
  struct Case {
    const char* name;
    TVertexJob job;
    double scale;
    const char* sizeLine;
  } cases[] = {
      {"horizontal line", TVertexJob(kRed).MoveTo(0, 0).LineTo(72, 0), 936.0 / 72,
       "Preview size (1.11,0.07) inches  (2.82,0.18) cm   2 segments"},
      {"vertical line", TVertexJob(kRed).MoveTo(0, 0).LineTo(0, 72), 444.0 / 72,
       "Preview size (0.11,1.07) inches  (0.28,2.72) cm   2 segments"},
      {"single point", TVertexJob(kRed).MoveTo(10, 10), 1,
       "Preview size (0.11,0.07) inches  (0.28,0.18) cm   1 segments"},
  };
  for (const Case& c : cases) {
    WriteJob(c.job);
    canvas.lines.clear();
    EXPECT_TRUE(processor.PreviewButtonClick()) << c.name;
    EXPECT_DOUBLE_EQ(static_cast<double>(processor.Scale.x), c.scale) << c.name;
    EXPECT_EQ(processor.Scale.x, processor.Scale.y) << c.name;
    EXPECT_EQ(LastSizeLine(), c.sizeLine) << c.name;
    EXPECT_TRUE(canvas.AllFinite()) << c.name;
  }
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Processor, PaintWithoutAPreviewDrawsNothingAndTheDumpWritesTheRecords) {
  processor.Paint(canvas);
  EXPECT_TRUE(canvas.fills.empty());

  WriteJob(TVertexJob(kRed).MoveTo(1, 2).LineTo(3, 4));
  ASSERT_TRUE(processor.PreviewButtonClick());
  processor.dumpButtonClick();
  const std::string logText = ReadWholeFile(log.Current());
  EXPECT_NE(logText.find("Tprocess10Form.dump"), std::string::npos);
  EXPECT_NE(logText.find("0\t1\t2\t"), std::string::npos) << logText;
}

}  // namespace
