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

// The stroke colour given to every test job; drawn lines are expected to carry it back.
constexpr std::uint32_t kRed = 0xFF0000FF;

// Records what is drawn.
class RecordingSurface : public DrawSurface {
 public:
  struct Line {
    PointF from, to;
    AlphaColor stroke;
  };
  void SetStrokeColor(AlphaColor color) override { stroke = color; }
  void SetFillColor(AlphaColor color) override { fill = color; }
  // Each line stores the stroke set at the moment it is drawn, so a test sees the colour of every
  // line.
  void DrawLine(const PointF& from, const PointF& to, float) override { lines.push_back({from, to, stroke}); }
  // Each fill is recorded with the fill colour current at that call, kept in a parallel vector at
  // the same index.
  void FillRect(const RectF& rect, float, float) override {
    fills.push_back(rect);
    fillColors.push_back(fill);
  }
  // True only when every coordinate of every recorded line is finite.
  bool AllFinite() const {
    for (const Line& l : lines)
      if (!std::isfinite(l.from.x) || !std::isfinite(l.from.y) || !std::isfinite(l.to.x) ||
          !std::isfinite(l.to.y))
        return false;
    return true;
  }
  AlphaColor stroke = 0, fill = 0;
  std::vector<Line> lines;
  std::vector<RectF> fills;
  std::vector<AlphaColor> fillColors;
};

// A port that records what it is sent and answers as told.
class FakePort : public OutputPort {
 public:
  // Held by reference, so a test can change the answer between cuts and still read what was sent
  // after the port itself is gone.
  struct Script {
    Result answer = Result::Success();
    std::vector<std::string> sent;
    std::vector<TransferKind> kinds;
  };
  FakePort(std::string name, Script& script) : name_(std::move(name)), script_(script) {}
  PortKind Kind() const override { return PkSerial; }
  Result Open() override { return Result::Success(); }
  const std::string& Name() const override { return name_; }
  Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
              const ProgressCallback&) override {
    // The stop is checked before anything is recorded, so a stopped cut leaves sent and kinds
    // empty.
    if (stop.stop_requested()) return Result::Cancel();
    script_.sent.push_back(text);
    script_.kinds.push_back(kind);
    return script_.answer;
  }

 private:
  std::string name_;
  Script& script_;
};

class Processor : public ::testing::Test {
 protected:
  // Members are built in declaration order: dir_ exists before the log and settings use its path,
  // and host_ and settings_ exist before session_ binds to them.
  Processor() : log_(dir_.Path().string(), "test"), logScope_(log_), settings_(dir_.File("settings.ini")) {
    // The settings file does not exist yet. CutWithoutASelectedPortAsksForOneAndReadsNothing
    // expects it to be still absent after a refused cut.
    settings_.Load();
    settings_.originLocation = OlLr;  // no quarter turn unless a test asks
    settings_.vertexFileName = jobFile_;
  }

  void WriteJob(const VertexJob& job) { WriteWholeFile(jobFile_, job.Bytes()); }
  // Empty when the session posted no size line at all.
  std::string LastSizeLine() const { return host_.sizeLines.empty() ? "" : host_.sizeLines.back(); }

  // The actions as the main window runs them: the session, then painting
  // what it returned on the preview area.
  bool PreviewButtonClick() {
    // Painting uses whatever geometry the session returned, so a failed preview still paints the
    // cleared area.
    const PreviewReport report = session_.Preview();
    PaintPreview(canvas_, report.preview, PreviewArea{});
    lastPreview_ = report.preview;
    return report.result.IsOk();
  }
  bool PrintButtonClick() {
    // Cut receives the optional port as selected, including none, which the session must report to
    // the user.
    lastCut_ = session_.Cut(selectedPort_);
    PaintPreview(canvas_, lastCut_.preview, PreviewArea{});
    lastPreview_ = lastCut_.preview;
    return lastCut_.Succeeded();
  }

  TempDir dir_;
  LogOutput log_;
  LogScope logScope_;
  RecordingHost host_;
  AppSettings settings_;
  CutSession session_{host_, settings_};
  RecordingSurface canvas_;
  std::optional<std::string> selectedPort_;
  CutReport lastCut_;
  PreviewGeometry lastPreview_;
  std::string jobFile_ = dir_.File("job.tmp");
  std::string outFile_ = dir_.File("out.txt");
};

TEST_F(Processor, PreviewSizeLineIncludesTheMarginsAndScalesByTheTighterAxis) {
  WriteJob(VertexRectangle(144, 72, kRed));
  ASSERT_TRUE(PreviewButtonClick());
  // The first line posted is the bare label, before the measured one follows.
  EXPECT_EQ(host_.sizeLines.front(), "Preview size ");
  // Example: 144 by 72 points plus the 8 and 5 point margins is 152/72 = 2.11 by 77/72 = 1.07
  // inches, which is 5.36 by 2.72 cm.
  EXPECT_EQ(LastSizeLine(), "Preview size (2.11,1.07) inches  (5.36,2.72) cm   5 segments");
  // With the margins, x would fit 936/152 pixels per point, y only 444/77.
  EXPECT_DOUBLE_EQ(static_cast<double>(lastPreview_.ScaleFor(PreviewArea{})), 444.0 / 77);
  EXPECT_TRUE(host_.messages.empty());

  // Drawn on the background: the rectangle's four sides in its own colour,
  // its top-left corner at the 8 and 5 point margins.
  ASSERT_EQ(canvas_.fills.size(), 1u);
  EXPECT_EQ(canvas_.fillColors[0], kPreviewBackground);
  EXPECT_EQ(canvas_.fills[0].right, 947);
  EXPECT_EQ(canvas_.fills[0].bottom, 455);
  ASSERT_EQ(canvas_.lines.size(), 4u);
  EXPECT_EQ(canvas_.lines[0].stroke, kRed);
  const double scale = 444.0 / 77;  // the height and its top margin fit the area
  // The last side ends back at the file's origin. It is drawn at the 8 point left margin and 72 +
  // 5 points down from the top.
  EXPECT_NEAR(canvas_.lines[3].to.x, 8 * scale, 1e-3);
  EXPECT_NEAR(canvas_.lines[3].to.y, (72 + 5) * scale, 1e-3) << "the file's y = 0 is the bottom edge";
}

TEST_F(Processor, QuarterTurnSwapsThePreviewSizeButNotTheCutSize) {
  settings_.originLocation = OlUr;  // 90 degrees
  WriteJob(VertexRectangle(144, 72, kRed));
  ASSERT_TRUE(PreviewButtonClick());
  // Turned, the sizes swap axes while the margins stay put: (72 + 8)/72 = 1.11 and (144 + 5)/72 =
  // 2.07 inches.
  EXPECT_EQ(LastSizeLine(), "Preview size (1.11,2.07) inches  (2.82,5.26) cm   5 segments");

  selectedPort_ = "File Output";
  host_.saveFileName = outFile_;
  ASSERT_TRUE(PrintButtonClick());
  // The cut's size line carries neither margins nor the turn: 144 by 72 points is exactly 2 by 1
  // inches.
  EXPECT_EQ(LastSizeLine(), "Preview size (2,1) inches  (5.08,2.54) cm   5 segments");
}

TEST_F(Processor, CutToFileDeliversTheCommandTextAndDrawsThePreview) {
  WriteJob(VertexRectangle(72, 72, kRed));
  selectedPort_ = "File Output";
  host_.saveFileName = outFile_;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::Delivered);
  // 72 points are one inch, or 1016 plotter units, so the square's sides are relative moves of
  // 1016.
  EXPECT_EQ(ReadWholeFile(outFile_),
            "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n");
  EXPECT_EQ(host_.messages, (std::vector<std::string>{"file written: \"" + outFile_ + "\""}));
  EXPECT_EQ(canvas_.lines.size(), 4u) << "the print pass also builds the preview";

  // A second settings object reads the file back, showing the port choice was saved to disk and
  // not just kept in memory.
  AppSettings stored(dir_.File("settings.ini"));
  stored.Load();
  EXPECT_EQ(stored.printer, "File Output");
}

TEST_F(Processor, APortNameWithALineBreakOrNulIsRefusedBeforeAnythingIsStored) {
  WriteJob(VertexRectangle(72, 72, kRed));
  WriteWholeFile(dir_.File("settings.ini"), "[settings]\nPrinterName=lan10.0.0.5\n");
  // Each name holds a line break or a NUL; the last is built with length 10 so the NUL stays
  // inside it.
  for (const std::string& port : {std::string("lan10.0.0.5\nDevPresent=1"), std::string("/dev/cu.x\r"),
                                  std::string("/dev/cu.\0x", 10)}) {
    host_.messages.clear();
    selectedPort_ = port;
    EXPECT_FALSE(PrintButtonClick());
    EXPECT_EQ(lastCut_.Outcome(), CutOutcome::NoPort);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].find("a port name cannot contain"), std::string::npos) << host_.messages[0];
    // The file is compared byte for byte, so no name was written even partly.
    EXPECT_EQ(ReadWholeFile(dir_.File("settings.ini")), "[settings]\nPrinterName=lan10.0.0.5\n");
  }
}

TEST_F(Processor, StatisticsOfAPreviewAndACutMeasureTheTextTheCutSendsAndThePreviewLogsNoCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  ASSERT_FALSE(session_.Preview().statistics) << "only when asked for";
  session_.withStatistics = true;
  const PreviewReport preview = session_.Preview();
  ASSERT_TRUE(preview.statistics);
  // The preview builds the command text without logging the document start that a cut writes.
  EXPECT_EQ(ReadWholeFile(log_.Current()).find("enddoc starting"), std::string::npos);

  selectedPort_ = "File Output";
  host_.saveFileName = outFile_;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_NE(ReadWholeFile(log_.Current()).find("enddoc starting"), std::string::npos) << "the cut is logged";
  const JobStatistics cut = ComputeJobStatistics(ReadWholeFile(outFile_));
  // Both reports are compared through their formatted text against statistics measured from the
  // written file.
  EXPECT_EQ(FormatJobStatistics(*preview.statistics), FormatJobStatistics(cut));
  ASSERT_TRUE(lastCut_.statistics) << "the cut measures the text it built";
  EXPECT_EQ(FormatJobStatistics(*lastCut_.statistics), FormatJobStatistics(cut));
  EXPECT_EQ(preview.statistics->paths, 1);
  // One square with 1-inch sides is one path of 4 × 25.4 = 101.6 mm.
  EXPECT_NEAR(static_cast<double>(PlotterUnitsToMm(preview.statistics->cutLength)), 4 * 25.4, 0.01);

  WriteWholeFile(jobFile_, "");
  EXPECT_FALSE(session_.Preview().statistics) << "nothing to cut";
}

TEST_F(Processor, DecliningTheSaveDialogIsNotASuccessfulCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  selectedPort_ = "File Output";
  // An empty saveFileName stands for the user closing the save dialog without choosing a name.
  host_.saveFileName.reset();
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::Canceled);
  EXPECT_FALSE(std::filesystem::exists(outFile_));
}

TEST_F(Processor, AnUnwritableOutputFileFailsTheCut) {
  WriteJob(VertexRectangle(72, 72, kRed));
  selectedPort_ = "File Output";
  // The folder is never created, so the write fails and its message names the path.
  host_.saveFileName = dir_.File("no-such-folder/out.txt");
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::Failed);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_NE(host_.messages[0].find("no-such-folder"), std::string::npos) << host_.messages[0];
}

TEST_F(Processor, CutWithoutASelectedPortAsksForOneAndReadsNothing) {
  selectedPort_.reset();  // and no vertex file either
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(
      host_.messages,
      (std::vector<std::string>{"Please select a printer driver in drop down to right of cut button."}));
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::NoPort);
  // A refused cut must not even create the settings file.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("settings.ini")));
}

TEST_F(Processor, AMissingVertexFileIsReportedAndClearsThePreview) {
  EXPECT_FALSE(PreviewButtonClick());
  ASSERT_EQ(host_.messages.size(), 1u);
  // rfind at position 0 checks that the message starts with the prefix.
  EXPECT_EQ(host_.messages[0].rfind("preview exception occurred ", 0), 0u) << host_.messages[0];
  EXPECT_NE(host_.messages[0].find(jobFile_), std::string::npos) << host_.messages[0];
  EXPECT_EQ(canvas_.fills.size(), 1u) << "the area is cleared to the background";
  EXPECT_TRUE(canvas_.lines.empty());
  EXPECT_EQ(LastSizeLine(), "Preview size ");

  host_.messages.clear();
  // A device path is accepted as a port, so this cut is expected to get as far as reading the
  // missing job and fail there.
  selectedPort_ = "/dev/cu.usbmodem1";
  EXPECT_FALSE(PrintButtonClick());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].rfind("cut exception occurred ", 0), 0u) << host_.messages[0];
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::Failed);
  AppSettings stored(dir_.File("settings.ini"));
  stored.Load();
  EXPECT_EQ(stored.printer, "/dev/cu.usbmodem1") << "the port choice is kept after a failed cut";
}

TEST_F(Processor, AnEmptyJobShowsAnEmptyPreviewAndStartsNoDocument) {
  WriteWholeFile(jobFile_, std::string(95, '\0'));  // less than one whole record
  EXPECT_TRUE(PreviewButtonClick());
  EXPECT_EQ(LastSizeLine(), "Preview size ");
  EXPECT_TRUE(canvas_.lines.empty());

  selectedPort_ = "File Output";
  host_.saveFileName = outFile_;
  EXPECT_FALSE(PrintButtonClick()) << "nothing was cut: the window stays open";
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::EmptyJob);
  EXPECT_FALSE(std::filesystem::exists(outFile_));
  EXPECT_FALSE(lastCut_.built) << "no document was started";
}

// One straight horizontal or vertical line, or a single point, has no extent
// on one or both axes; the preview must still get finite coordinates.
TEST_F(Processor, ArtworkWithoutWidthOrHeightIsSizedByTheOtherAxis) {
  // Expected scales: the horizontal line is 72 + 8 points wide, so its width gives 936/80, while
  // its 5-point height alone would allow more. The vertical line is 72 + 5 points high and gets
  // 444/77.
  struct Case {
    const char* name;
    VertexJob job;
    double scale;
    const char* sizeLine;
  } cases[] = {
      {"horizontal line", VertexJob(kRed).MoveTo(0, 0).LineTo(72, 0), 936.0 / 80,
       "Preview size (1.11,0.07) inches  (2.82,0.18) cm   2 segments"},
      {"vertical line", VertexJob(kRed).MoveTo(0, 0).LineTo(0, 72), 444.0 / 77,
       "Preview size (0.11,1.07) inches  (0.28,2.72) cm   2 segments"},
      {"single point", VertexJob(kRed).MoveTo(10, 10), 1,
       "Preview size (0.11,0.07) inches  (0.28,0.18) cm   1 segments"},
  };
  for (const Case& c : cases) {
    WriteJob(c.job);
    // Lines are cleared for each case, so AllFinite judges only this shape's drawing.
    canvas_.lines.clear();
    EXPECT_TRUE(PreviewButtonClick()) << c.name;
    EXPECT_DOUBLE_EQ(static_cast<double>(lastPreview_.ScaleFor(PreviewArea{})), c.scale) << c.name;
    EXPECT_EQ(LastSizeLine(), c.sizeLine) << c.name;
    EXPECT_TRUE(canvas_.AllFinite()) << c.name;
  }
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(Processor, PaintWithoutAPreviewDrawsNothingAndTheDumpWritesTheRecords) {
  // A default geometry paints nothing, not even the background fill.
  PaintPreview(canvas_, PreviewGeometry{}, PreviewArea{});
  EXPECT_TRUE(canvas_.fills.empty());

  WriteJob(VertexJob(kRed).MoveTo(1, 2).LineTo(3, 4));
  ASSERT_TRUE(PreviewButtonClick());
  session_.Dump(log_);
  const std::string logText = ReadWholeFile(log_.Current());
  EXPECT_NE(logText.find("Tprocess10Form.dump"), std::string::npos);
  // The MoveTo(1, 2) record is expected as a tab-separated line holding 0, 1 and 2.
  EXPECT_NE(logText.find("0\t1\t2\t"), std::string::npos) << logText;
}

// --- delivery -------------------------------------------------------------------------

const std::string kRectangleText =
    "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n";

class Delivery : public Processor {
 protected:
  // Every cut in these tests opens this stub instead of a real port. Each name is recorded, and
  // portOpens_ chooses between a FakePort on script_ and an open failure.
  Delivery() {
    WriteJob(VertexRectangle(72, 72, kRed));
    session_.openPort = [this](const std::string& name, const PortOptions&, orvex::stop_token) {
      openedPorts_.push_back(name);
      if (!portOpens_) return PortOpenResult::From(Result::Failure("Unable to open port " + name));
      return PortOpenResult::Success(std::make_unique<FakePort>(name, script_));
    };
  }

  // Files in the test folder whose names contain ".part"; a file cut must leave none of them.
  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
      if (e.path().filename().string().find(".part") != std::string::npos) names.push_back(e.path().string());
    return names;
  }

  FakePort::Script script_;
  bool portOpens_ = true;
  std::vector<std::string> openedPorts_;
};

TEST_F(Delivery, AnExistingFileIsReplacedByExactlyTheCommandText) {
  WriteWholeFile(outFile_, std::string(5000, 'x') + "\nold job\n");
  selectedPort_ = kFileOutputPort;
  host_.saveFileName = outFile_;
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(ReadWholeFile(outFile_), kRectangleText);
  // The save dialog is offered once, with FileOutput.txt as its suggested name.
  EXPECT_EQ(host_.saveDialogNames, std::vector<std::string>{"FileOutput.txt"});
  EXPECT_EQ(host_.messages, std::vector<std::string>{"file written: \"" + outFile_ + "\""});
  EXPECT_TRUE(LeftoverFiles().empty());
  // File output never opens a port.
  EXPECT_TRUE(openedPorts_.empty());
}

// The session reads the job through the reader it was given: the file the
// settings name is handed to it, the records it returns are cut, its warnings
// come back in the report, and a reader that throws fails the action as an
// unreadable vertex file does.
TEST_F(Delivery, TheJobIsReadThroughTheSessionsReader) {
  const std::string drawing = dir_.File("drawing.tmp");
  WriteWholeFile(drawing, VertexRectangle(72, 72, kRed).Bytes());
  // The file the settings name holds no job, so a successful cut shows that the records came from
  // the reader.
  WriteWholeFile(jobFile_, "not a job");
  std::vector<std::string> namesRead;
  bool fail = false;
  CutSession reading(host_, settings_, [&](const std::string& fileName) {
    namesRead.push_back(fileName);
    if (fail) throw std::runtime_error("cannot read \"" + fileName + "\"");
    JobFileRead read = ReadVertexJob(drawing);
    read.warnings = {"text is not cut"};
    return read;
  });
  host_.saveFileName = outFile_;

  const PreviewReport preview = reading.Preview();
  EXPECT_TRUE(preview.result.IsOk());
  EXPECT_EQ(preview.warnings, std::vector<std::string>{"text is not cut"});
  const CutReport cut = reading.Cut(kFileOutputPort);
  EXPECT_EQ(cut.Outcome(), CutOutcome::Delivered);
  EXPECT_EQ(cut.warnings, std::vector<std::string>{"text is not cut"});
  EXPECT_EQ(ReadWholeFile(outFile_), kRectangleText);

  fail = true;
  host_.messages.clear();
  const CutReport failed = reading.Cut(kFileOutputPort);
  EXPECT_EQ(failed.Outcome(), CutOutcome::Failed);
  EXPECT_EQ(host_.messages,
            std::vector<std::string>{"cut exception occurred cannot read \"" + jobFile_ + "\""});
  // The reader is called once per action (preview, cut and failed cut), each time with the
  // settings' file name.
  EXPECT_EQ(namesRead, std::vector<std::string>(3, jobFile_));
}

TEST_F(Delivery, TheOpenedPortGetsTheWholeJobInOneCallAndItsOutcomeIsReported) {
  selectedPort_ = "/dev/cu.usbmodem1";
  ASSERT_TRUE(PrintButtonClick());
  EXPECT_EQ(script_.sent, std::vector<std::string>{kRectangleText});
  // The whole job goes out in a single Send, marked as a job transfer.
  EXPECT_EQ(script_.kinds, std::vector<TransferKind>{TransferKind::Job});
  EXPECT_TRUE(lastCut_.portOpened);

  script_.answer = Result::Failure("cable pulled after 12 bytes");
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::Failed);
  // The port's failure message becomes the cut's result message unchanged.
  EXPECT_EQ(lastCut_.result.message, "cable pulled after 12 bytes");

  script_.answer = Result::Cancel();
  EXPECT_FALSE(PrintButtonClick());
  EXPECT_EQ(lastCut_.Outcome(), CutOutcome::Canceled);
  // A canceled send reports nothing to the user.
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(openedPorts_.size(), 3u) << "every cut opens its port afresh";
  EXPECT_NE(ReadWholeFile(log_.Current()).find("TPrinter.EndDoc not delivered: cable pulled"),
            std::string::npos);
}

TEST_F(Delivery, ANameThatIsNoPortIsRefusedBeforeAnythingIsBuiltOrOpened) {
  // "file output" is not the file entry, and not a device path either.
  for (const char* name : {"file output", "COM3", "lan127.0.0.1:99999"}) {
    selectedPort_ = name;
    host_.messages.clear();
    EXPECT_FALSE(PrintButtonClick()) << name;
    EXPECT_EQ(lastCut_.Outcome(), CutOutcome::NoPort) << name;
    // The refusal comes before the job is built, any port is opened or any dialog is shown, and
    // the message quotes the name.
    EXPECT_FALSE(lastCut_.built) << name;
    EXPECT_TRUE(openedPorts_.empty()) << name;
    EXPECT_TRUE(host_.saveDialogNames.empty()) << name;
    ASSERT_EQ(host_.messages.size(), 1u) << name;
    EXPECT_NE(host_.messages[0].find(name), std::string::npos) << host_.messages[0];
  }
}

TEST_F(Delivery, AStoppedCutDoesNotStopTheNextOne) {
  selectedPort_ = "/dev/cu.usbmodem1";
  orvex::stop_source stopped;
  stopped.request_stop();
  // The stopped token applies to this call only; the next Cut without a token is delivered.
  EXPECT_EQ(session_.Cut(selectedPort_, stopped.get_token()).Outcome(), CutOutcome::Canceled);
  EXPECT_TRUE(script_.sent.empty());
  EXPECT_EQ(session_.Cut(selectedPort_).Outcome(), CutOutcome::Delivered);
  EXPECT_EQ(script_.sent.size(), 1u);
}

TEST_F(Delivery, SettingsTheBuildCorrectedAreKeptForTheNextSave) {
  // A zero unroll speed with speed sending switched on is the value the build is expected to
  // correct.
  settings_.userDevMode.dmUnrollCount = 1;
  settings_.userDevMode.dmUnrollVel = 0;
  settings_.userDevMode.SetFlag(DMF_SENDSPEED, true);
  selectedPort_ = "/dev/cu.usbmodem1";
  // A cut that is not built stores nothing.
  orvex::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(session_.Cut(selectedPort_, stopped.get_token()).Outcome(), CutOutcome::Canceled);
  EXPECT_EQ(settings_.userDevMode.dmUnrollVel, 0);
  ASSERT_TRUE(PrintButtonClick());
  // The build writes the corrected value back into settings_, here 15.
  EXPECT_EQ(settings_.userDevMode.dmUnrollVel, 15);
}

}  // namespace

#ifdef ORVEX_SIM_PATH

namespace {

// A cut run on a worker thread, as the desktop app runs it, to a network
// cutter that never answers: the window's thread stops it.
TEST_F(Processor, ACutOnAWorkerThreadIsStoppedFromAnotherThread) {
  WriteJob(VertexRectangle(72, 72, kRed));
  // A simulated cutter on a free TCP port that accepts the connection but stays silent.
  SimProcess sim({"--port", "0", "--no-udp", "--silent", "--output", dir_.File("received.bin")});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  orvex::stop_source stop;
  std::atomic<bool> sending{false};
  CutReport report;
  std::thread worker([&] {
    // The progress callback flags the send stage, so the stop below lands while data is being sent
    // rather than while connecting.
    report = session_.Cut("lan127.0.0.1:" + std::to_string(sim.TcpPort()), stop.get_token(),
                          [&](std::string_view stage, double) {
                            if (stage == "send") sending = true;
                          });
  });
  ASSERT_TRUE(Eventually([&] { return sending.load(); }, 10s));
  const auto start = std::chrono::steady_clock::now();
  // The clock starts just before the stop, so the 5-second limit measures how fast the cut reacts
  // to it.
  stop.request_stop();
  // join also makes the worker's write to report visible to this thread.
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(report.Outcome(), CutOutcome::Canceled) << report.result.message;
  // The port had opened, so the cancellation came during the send, and it is reported without a
  // message.
  EXPECT_TRUE(report.portOpened);
  EXPECT_TRUE(host_.messages.empty());
}

}  // namespace

#endif
