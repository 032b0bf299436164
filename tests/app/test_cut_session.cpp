// The session's preview and cut actions on real vertex files: size lines,
// preview scale, what is drawn, what the cut delivers, and how every failure
// is reported to the user.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/cut_session.h"
#include "settings/app_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "support/eventually.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"
#include "tests/comm/sim_process.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;

// Records what is drawn.
class TRecordingSurface : public TDrawSurface {
 public:
  struct TLine {
    TPointF from, to;
    TAlphaColor stroke;
  };
  void SetStrokeColor(TAlphaColor color) override { stroke = color; }
  void SetFillColor(TAlphaColor color) override { fill = color; }
  void DrawLine(const TPointF& from, const TPointF& to, float) override {
    lines.push_back({from, to, stroke});
  }
  void FillRect(const TRectF& rect, float, float) override {
    fills.push_back(rect);
    fillColors.push_back(fill);
  }
  bool AllFinite() const {
    for (const TLine& l : lines)
      if (!std::isfinite(l.from.x) || !std::isfinite(l.from.y) || !std::isfinite(l.to.x) ||
          !std::isfinite(l.to.y))
        return false;
    return true;
  }
  TAlphaColor stroke = 0, fill = 0;
  std::vector<TLine> lines;
  std::vector<TRectF> fills;
  std::vector<TAlphaColor> fillColors;
};

// A port that records what it is sent and answers as told.
class TFakePort : public OutputPort {
 public:
  struct TScript {
    Result answer = Result::Success();
    std::vector<std::string> sent;
    std::vector<TransferKind> kinds;
  };
  TFakePort(std::string name, TScript& script) : name_(std::move(name)), script_(script) {}
  TPortKind Kind() const override { return PK_Serial; }
  Result Open() override { return Result::Success(); }
  const std::string& Name() const override { return name_; }
  Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
              const ProgressCallback&) override {
    if (stop.stop_requested()) return Result::Cancel();
    script_.sent.push_back(text);
    script_.kinds.push_back(kind);
    return script_.answer;
  }

 private:
  std::string name_;
  TScript& script_;
};

class Processor : public ::testing::Test {
 protected:
  Processor() : log(dir.path().string(), "test"), logScope(log), settings(dir.file("settings.ini")) {
    settings.load();
    settings.FOriginLocation = OL_LR;  // no quarter turn unless a test asks
    settings.FFileName = jobFile;
  }

  void WriteJob(const TVertexJob& job) { WriteWholeFile(jobFile, job.Bytes()); }
  std::string LastSizeLine() const { return host.sizeLines.empty() ? "" : host.sizeLines.back(); }

  // The actions as the main window runs them: the session, then painting
  // what it returned on the preview area.
  bool PreviewButtonClick() {
    const PreviewReport report = session.Preview();
    PaintPreview(canvas, report.preview, TPreviewArea{});
    lastPreview = report.preview;
    return report.result.IsOk();
  }
  bool PrintButtonClick() {
    lastCut = session.Cut(selectedPort);
    PaintPreview(canvas, lastCut.preview, TPreviewArea{});
    lastPreview = lastCut.preview;
    return lastCut.Succeeded();
  }

  TTempDir dir;
  TLogOutput log;
  TLogScope logScope;
  TRecordingHost host;
  AppSettings settings;
  CutSession session{host, settings};
  TRecordingSurface canvas;
  std::optional<std::string> selectedPort;
  CutReport lastCut;
  PreviewGeometry lastPreview;
  std::string jobFile = dir.file("job.tmp");
  std::string outFile = dir.file("out.txt");
};

TEST_F(Processor, PreviewSizeLineIncludesTheMarginsAndScalesByTheTighterAxis) {
  WriteJob(VertexRectangle(144, 72, kRed));
  ASSERT_TRUE(PreviewButtonClick());
  EXPECT_EQ(host.sizeLines.front(), "Preview size ");
  EXPECT_EQ(LastSizeLine(), "Preview size (2.11,1.07) inches  (5.36,2.72) cm   5 segments");
  // With the margins, x would fit 936/152 pixels per point, y only 444/77.
  EXPECT_DOUBLE_EQ(static_cast<double>(lastPreview.ScaleFor(TPreviewArea{})), 444.0 / 77);
  EXPECT_TRUE(host.messages.empty());

  // Drawn on the background: the rectangle's four sides in its own colour,
  // its top-left corner at the 8 and 5 point margins.
  ASSERT_EQ(canvas.fills.size(), 1u);
  EXPECT_EQ(canvas.fillColors[0], kPreviewBackground);
  EXPECT_EQ(canvas.fills[0].Right, 947);
  EXPECT_EQ(canvas.fills[0].Bottom, 455);
  ASSERT_EQ(canvas.lines.size(), 4u);
  EXPECT_EQ(canvas.lines[0].stroke, kRed);
  const double scale = 444.0 / 77;  // the height and its top margin fit the area
  EXPECT_NEAR(canvas.lines[3].to.x, 8 * scale, 1e-3);
  EXPECT_NEAR(canvas.lines[3].to.y, (72 + 5) * scale, 1e-3) << "the file's y = 0 is the bottom edge";
}

TEST_F(Processor, QuarterTurnSwapsThePreviewSizeButNotTheCutSize) {
  settings.FOriginLocation = OL_UR;  // 90 degrees
  WriteJob(VertexRectangle(144, 72, kRed));
  ASSERT_TRUE(PreviewButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size (1.11,2.07) inches  (2.82,5.26) cm   5 segments");

  selectedPort = "File Output";
  host.saveFileName = outFile;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size (2,1) inches  (5.08,2.54) cm   5 segments");
}

TEST_F(Processor, CutToFileDeliversTheCommandTextAndDrawsThePreview) {
  WriteJob(VertexRectangle(72, 72, kRed));
  selectedPort = "File Output";
  host.saveFileName = outFile;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::Delivered);
  EXPECT_EQ(ReadWholeFile(outFile),
            "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n");
  EXPECT_EQ(host.messages, (std::vector<std::string>{"file written: \"" + outFile + "\""}));
  EXPECT_EQ(canvas.lines.size(), 4u) << "the print pass also builds the preview";

  AppSettings stored(dir.file("settings.ini"));
  stored.load();
  EXPECT_EQ(stored.FPrinter, "File Output");
}

TEST_F(Processor, APortNameWithALineBreakOrNulIsRefusedBeforeAnythingIsStored) {
  WriteJob(VertexRectangle(72, 72, kRed));
  WriteWholeFile(dir.file("settings.ini"), "[settings]\nPrinterName=lan10.0.0.5\n");
  for (const std::string& port : {std::string("lan10.0.0.5\nDevPresent=1"), std::string("/dev/cu.x\r"),
                                  std::string("/dev/cu.\0x", 10)}) {
    host.messages.clear();
    selectedPort = port;
    EXPECT_FALSE(PrintButtonClick());
    EXPECT_EQ(lastCut.Outcome(), CutOutcome::NoPort);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("a port name cannot contain"), std::string::npos) << host.messages[0];
    EXPECT_EQ(ReadWholeFile(dir.file("settings.ini")), "[settings]\nPrinterName=lan10.0.0.5\n");
  }
}

TEST_F(Processor, StatisticsOfAPreviewAndACutMeasureTheTextTheCutSendsAndThePreviewLogsNoCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  ASSERT_FALSE(session.Preview().statistics) << "only when asked for";
  session.withStatistics = true;
  const PreviewReport preview = session.Preview();
  ASSERT_TRUE(preview.statistics);
  EXPECT_EQ(ReadWholeFile(log.Current()).find("enddoc starting"), std::string::npos);

  selectedPort = "File Output";
  host.saveFileName = outFile;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_NE(ReadWholeFile(log.Current()).find("enddoc starting"), std::string::npos) << "the cut is logged";
  const TJobStatistics cut = ComputeJobStatistics(ReadWholeFile(outFile));
  EXPECT_EQ(FormatJobStatistics(*preview.statistics), FormatJobStatistics(cut));
  ASSERT_TRUE(lastCut.statistics) << "the cut measures the text it built";
  EXPECT_EQ(FormatJobStatistics(*lastCut.statistics), FormatJobStatistics(cut));
  EXPECT_EQ(preview.statistics->paths, 1);
  EXPECT_NEAR(static_cast<double>(PlotterUnitsToMm(preview.statistics->cutLength)), 4 * 25.4, 0.01);

  WriteWholeFile(jobFile, "");
  EXPECT_FALSE(session.Preview().statistics) << "nothing to cut";
}

TEST_F(Processor, DecliningTheSaveDialogIsNotASuccessfulCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  selectedPort = "File Output";
  host.saveFileName.reset();
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::Canceled);
  EXPECT_FALSE(std::filesystem::exists(outFile));
}

TEST_F(Processor, AnUnwritableOutputFileFailsTheCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  selectedPort = "File Output";
  host.saveFileName = dir.file("no-such-folder/out.txt");
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::Failed);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("no-such-folder"), std::string::npos) << host.messages[0];
}

TEST_F(Processor, CutWithoutASelectedPortAsksForOneAndReadsNothing) {
  selectedPort.reset();  // and no vertex file either
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(
      host.messages,
      (std::vector<std::string>{"Please select a printer driver in drop down to right of cut button."}));
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::NoPort);
  EXPECT_FALSE(std::filesystem::exists(dir.file("settings.ini")));
}

TEST_F(Processor, AMissingVertexFileIsReportedAndClearsThePreview) {
  EXPECT_FALSE(PreviewButtonClick());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("preview exception occurred ", 0), 0u) << host.messages[0];
  EXPECT_NE(host.messages[0].find(jobFile), std::string::npos) << host.messages[0];
  EXPECT_EQ(canvas.fills.size(), 1u) << "the area is cleared to the background";
  EXPECT_TRUE(canvas.lines.empty());
  EXPECT_EQ(LastSizeLine(), "Preview size ");

  host.messages.clear();
  selectedPort = "/dev/cu.usbmodem1";
  EXPECT_FALSE(PrintButtonClick());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("cut exception occurred ", 0), 0u) << host.messages[0];
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::Failed);
  AppSettings stored(dir.file("settings.ini"));
  stored.load();
  EXPECT_EQ(stored.FPrinter, "/dev/cu.usbmodem1") << "the port choice is kept after a failed cut";
}

TEST_F(Processor, AnEmptyJobShowsAnEmptyPreviewAndStartsNoDocument) {
  WriteWholeFile(jobFile, std::string(95, '\0'));  // less than one whole record
  EXPECT_TRUE(PreviewButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size ");
  EXPECT_TRUE(canvas.lines.empty());

  selectedPort = "File Output";
  host.saveFileName = outFile;
  EXPECT_FALSE(PrintButtonClick()) << "nothing was cut: the window stays open";
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::EmptyJob);
  EXPECT_FALSE(std::filesystem::exists(outFile));
  EXPECT_FALSE(lastCut.built) << "no document was started";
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
      {"horizontal line", TVertexJob(kRed).MoveTo(0, 0).LineTo(72, 0), 936.0 / 80,
       "Preview size (1.11,0.07) inches  (2.82,0.18) cm   2 segments"},
      {"vertical line", TVertexJob(kRed).MoveTo(0, 0).LineTo(0, 72), 444.0 / 77,
       "Preview size (0.11,1.07) inches  (0.28,2.72) cm   2 segments"},
      {"single point", TVertexJob(kRed).MoveTo(10, 10), 1,
       "Preview size (0.11,0.07) inches  (0.28,0.18) cm   1 segments"},
  };
  for (const Case& c : cases) {
    WriteJob(c.job);
    canvas.lines.clear();
    EXPECT_TRUE(PreviewButtonClick()) << c.name;
    EXPECT_DOUBLE_EQ(static_cast<double>(lastPreview.ScaleFor(TPreviewArea{})), c.scale) << c.name;
    EXPECT_EQ(LastSizeLine(), c.sizeLine) << c.name;
    EXPECT_TRUE(canvas.AllFinite()) << c.name;
  }
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Processor, PaintWithoutAPreviewDrawsNothingAndTheDumpWritesTheRecords) {
  PaintPreview(canvas, PreviewGeometry{}, TPreviewArea{});
  EXPECT_TRUE(canvas.fills.empty());

  WriteJob(TVertexJob(kRed).MoveTo(1, 2).LineTo(3, 4));
  ASSERT_TRUE(PreviewButtonClick());
  session.Dump(log);
  const std::string logText = ReadWholeFile(log.Current());
  EXPECT_NE(logText.find("Tprocess10Form.dump"), std::string::npos);
  EXPECT_NE(logText.find("0\t1\t2\t"), std::string::npos) << logText;
}

// --- delivery -------------------------------------------------------------------------

const std::string kRectangleText =
    "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n";

class Delivery : public Processor {
 protected:
  Delivery() {
    WriteJob(VertexRectangle(72, 72, kRed));
    session.openPort = [this](const std::string& name, const PortOptions&, orvex::stop_token) {
      openedPorts.push_back(name);
      if (!portOpens) return PortOpenResult::From(Result::Failure("Unable to open port " + name));
      return PortOpenResult::Success(std::make_unique<TFakePort>(name, script));
    };
  }

  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".part") != std::string::npos) names.push_back(e.path().string());
    return names;
  }

  TFakePort::TScript script;
  bool portOpens = true;
  std::vector<std::string> openedPorts;
};

TEST_F(Delivery, AnExistingFileIsReplacedByExactlyTheCommandText) {
  WriteWholeFile(outFile, std::string(5000, 'x') + "\nold job\n");
  selectedPort = FILE_OUTPUT_PORT;
  host.saveFileName = outFile;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(ReadWholeFile(outFile), kRectangleText);
  EXPECT_EQ(host.saveDialogNames, std::vector<std::string>{"FileOutput.txt"});
  EXPECT_EQ(host.messages, std::vector<std::string>{"file written: \"" + outFile + "\""});
  EXPECT_TRUE(LeftoverFiles().empty());
  EXPECT_TRUE(openedPorts.empty());
}

// The session reads the job through the reader it was given: the file the
// settings name is handed to it, the records it returns are cut, its warnings
// come back in the report, and a reader that throws fails the action as an
// unreadable vertex file does.
TEST_F(Delivery, TheJobIsReadThroughTheSessionsReader) {
  const std::string drawing = dir.file("drawing.tmp");
  WriteWholeFile(drawing, VertexRectangle(72, 72, kRed).Bytes());
  WriteWholeFile(jobFile, "not a job");
  std::vector<std::string> namesRead;
  bool fail = false;
  CutSession reading(host, settings, [&](const std::string& fileName) {
    namesRead.push_back(fileName);
    if (fail) throw std::runtime_error("cannot read \"" + fileName + "\"");
    TJobFileRead read = ReadVertexJob(drawing);
    read.warnings = {"text is not cut"};
    return read;
  });
  host.saveFileName = outFile;

  const PreviewReport preview = reading.Preview();
  EXPECT_TRUE(preview.result.IsOk());
  EXPECT_EQ(preview.warnings, std::vector<std::string>{"text is not cut"});
  const CutReport cut = reading.Cut(FILE_OUTPUT_PORT);
  EXPECT_EQ(cut.Outcome(), CutOutcome::Delivered);
  EXPECT_EQ(cut.warnings, std::vector<std::string>{"text is not cut"});
  EXPECT_EQ(ReadWholeFile(outFile), kRectangleText);

  fail = true;
  host.messages.clear();
  const CutReport failed = reading.Cut(FILE_OUTPUT_PORT);
  EXPECT_EQ(failed.Outcome(), CutOutcome::Failed);
  EXPECT_EQ(host.messages,
            std::vector<std::string>{"cut exception occurred cannot read \"" + jobFile + "\""});
  EXPECT_EQ(namesRead, std::vector<std::string>(3, jobFile));
}

TEST_F(Delivery, TheOpenedPortGetsTheWholeJobInOneCallAndItsOutcomeIsReported) {
  selectedPort = "/dev/cu.usbmodem1";
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(script.sent, std::vector<std::string>{kRectangleText});
  EXPECT_EQ(script.kinds, std::vector<TransferKind>{TransferKind::Job});
  EXPECT_TRUE(lastCut.portOpened);

  script.answer = Result::Failure("cable pulled after 12 bytes");
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::Failed);
  EXPECT_EQ(lastCut.result.message, "cable pulled after 12 bytes");

  script.answer = Result::Cancel();
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut.Outcome(), CutOutcome::Canceled);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(openedPorts.size(), 3u) << "every cut opens its port afresh";
  EXPECT_NE(ReadWholeFile(log.Current()).find("TPrinter.EndDoc not delivered: cable pulled"),
            std::string::npos);
}

TEST_F(Delivery, ANameThatIsNoPortIsRefusedBeforeAnythingIsBuiltOrOpened) {
  // "file output" is not the file entry, and not a device path either.
  for (const char* name : {"file output", "COM3", "lan127.0.0.1:99999"}) {
    selectedPort = name;
    host.messages.clear();
    EXPECT_FALSE(PrintButtonClick()) << name;
    EXPECT_EQ(lastCut.Outcome(), CutOutcome::NoPort) << name;
    EXPECT_FALSE(lastCut.built) << name;
    EXPECT_TRUE(openedPorts.empty()) << name;
    EXPECT_TRUE(host.saveDialogNames.empty()) << name;
    ASSERT_EQ(host.messages.size(), 1u) << name;
    EXPECT_NE(host.messages[0].find(name), std::string::npos) << host.messages[0];
  }
}

TEST_F(Delivery, AStoppedCutDoesNotStopTheNextOne) {
  selectedPort = "/dev/cu.usbmodem1";
  orvex::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(session.Cut(selectedPort, stopped.get_token()).Outcome(), CutOutcome::Canceled);
  EXPECT_TRUE(script.sent.empty());
  EXPECT_EQ(session.Cut(selectedPort).Outcome(), CutOutcome::Delivered);
  EXPECT_EQ(script.sent.size(), 1u);
}

TEST_F(Delivery, SettingsTheBuildCorrectedAreKeptForTheNextSave) {
  settings.UserDevMode.dmUnrollCount = 1;
  settings.UserDevMode.dmUnrollVel = 0;
  settings.UserDevMode.SetFlag(DMF_SENDSPEED, true);
  selectedPort = "/dev/cu.usbmodem1";
  // A cut that is not built stores nothing.
  orvex::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(session.Cut(selectedPort, stopped.get_token()).Outcome(), CutOutcome::Canceled);
  EXPECT_EQ(settings.UserDevMode.dmUnrollVel, 0);
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(settings.UserDevMode.dmUnrollVel, 15);
}

}  // namespace

#ifdef ORVEX_SIM_PATH

namespace {

// A cut run on a worker thread, as the desktop app runs it, to a network
// cutter that never answers: the window's thread stops it.
TEST_F(Processor, ACutOnAWorkerThreadIsStoppedFromAnotherThread) {
  WriteJob(VertexRectangle(72, 72, kRed));
  TSimProcess sim({"--port", "0", "--no-udp", "--silent", "--output", dir.file("received.bin")});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  orvex::stop_source stop;
  std::atomic<bool> sending{false};
  CutReport report;
  std::thread worker([&] {
    report = session.Cut("lan127.0.0.1:" + std::to_string(sim.TcpPort()), stop.get_token(),
                         [&](std::string_view stage, double) {
                           if (stage == "send") sending = true;
                         });
  });
  ASSERT_TRUE(Eventually([&] { return sending.load(); }, 10s));
  const auto start = std::chrono::steady_clock::now();
  stop.request_stop();
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(report.Outcome(), CutOutcome::Canceled) << report.result.message;
  EXPECT_TRUE(report.portOpened);
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace

#endif
