#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <sstream>

#include "cli/commands.h"
#include "cutjob/job_statistics.h"
#include "desktop/dialog_test_support.h"
#include "desktop/preview_view.h"
#include "job/vertex_record.h"
#include "main_window_fixture.h"
#include "support/vertex_job.h"

namespace {

constexpr std::uint32_t kVertexRed = 0xFF0000FF;  // red in the lowest byte
const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";

class MainWindow : public MainWindowFixture {
 protected:
  std::string WriteJob(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    WriteWholeFile(path, bytes);
    return path;
  }
};

bool IsColour(const QImage& image, int x, int y, QRgb rgb) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height() && (image.pixel(x, y) & 0xFFFFFF) == rgb;
}

TEST_F(MainWindow, FirstActivationDrawsThePreviewOfTheArtworkInItsColours) {
  // Neither the record nor the origin corner turns the job.
  StoreSettings({"DMF_ROTATE90=0"}, OL_LR);
  Open(WriteJob("rect.vtx", VertexRectangle(144, 72, kVertexRed).Bytes()));
  EXPECT_EQ(window->windowTitle(), "Trimora Interface for Illustrator - rect.vtx");
  EXPECT_EQ(window->Label2()->text(), "Trimora for Illustrator for Mac Version 1.04 1/24/17");
  EXPECT_TRUE(Label1().rfind("Preview size (2.11,1.07) inches  (5.36,2.72) cm", 0) == 0) << Label1();
  EXPECT_EQ(window->workidx(), 0);
  EXPECT_TRUE(messages.empty());

  // The preview fills the area: scale from the area, margins of 8 and 5
  // points, which fit in the area with the artwork.
  const QImage image = window->Image1()->grab().toImage();
  const double scale = std::min((image.width() - 11) / (144.0 + 8), (image.height() - 11) / (72.0 + 5));
  EXPECT_TRUE(IsColour(image, 2, 2, 0xF8F8F8));
  EXPECT_TRUE(IsColour(image, image.width() - 3, image.height() - 3, 0xF8F8F8));
  auto redNear = [&](double x, double y) {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (IsColour(image, static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy,
                     0xFF0000))
          return true;
    return false;
  };
  EXPECT_TRUE(redNear(8 * scale, (5 + 36) * scale)) << "left edge";
  EXPECT_TRUE(redNear((8 + 72) * scale, (5 + 72) * scale)) << "bottom edge";
  EXPECT_TRUE(redNear((8 + 72) * scale, 5 * scale)) << "top edge";
  EXPECT_FALSE(redNear((8 + 72) * scale, (5 + 36) * scale)) << "inside stays background";

  // A repaint at another size draws the stored preview at that size.
  window->resize(window->width(), 260);
  QCoreApplication::processEvents();
  const QImage smaller = window->Image1()->grab().toImage();
  ASSERT_LT(smaller.height(), image.height());
  const double smallerScale = std::min((smaller.width() - 11) / 144.0, (smaller.height() - 11) / 72.0);
  EXPECT_TRUE(IsColour(smaller, 2, 2, 0xF8F8F8));
  bool leftEdge = false;
  for (int dx = -2; dx <= 2 && !leftEdge; ++dx)
    leftEdge = IsColour(smaller, static_cast<int>(std::lround(8 * smallerScale)) + dx,
                        static_cast<int>(std::lround(41 * smallerScale)), 0xFF0000);
  EXPECT_TRUE(leftEdge) << "left edge at the new scale";
}

TEST_F(MainWindow, ThePreviewShowsTheStatisticsOfTheCommandTextACutWouldSend) {
  Open(kSample);
  const std::string shown = window->StatisticsLabel()->text().toStdString();
  EXPECT_TRUE(Label1().starts_with("Preview size (")) << Label1();

  // The same figures as the command line's, worked out from the same text.
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunCli({"stats", "--input", kSample, "--settings", settingsFile}, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::string sizeLine;
  std::string figures;
  std::getline(lines, sizeLine);
  std::getline(lines, figures);
  // The sign's curves get a tolerance of 0.127 mm but are cut far closer
  // than 0.1 mm: no warning under the figures, none on the command line.
  EXPECT_EQ(shown, figures);
  EXPECT_NE(figures.find("; curve tolerance 0.127 mm, cut within 0.000 mm of the curves"), std::string::npos)
      << figures;
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(shown.find(" paths, cut ") != std::string::npos) << shown;
  EXPECT_TRUE(shown.find("serial transfer about") != std::string::npos) << shown;
  SaveScreenshot(*window, "main_window_statistics");

  // A cut of another job shows the figures of the text it sent.
  settings->FFileName = WriteJob("rect.vtx", VertexRectangle(144, 72, kVertexRed).Bytes());
  SelectPort("File Output");
  saveAnswer = dir.file("rect.hpgl");
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(window->LastCutOutcome(), CutOutcome::Delivered);
  EXPECT_EQ(window->StatisticsLabel()->text().toStdString(),
            FormatJobStatistics(ComputeJobStatistics(ReadWholeFile(*saveAnswer))));
}

TEST_F(MainWindow, TheStatisticsLineWarnsOfCoarseCurvesUntilTheToleranceIsCapped) {
  // A circle of 5 mm radius inside a 1 m frame (vertex files are in points).
  const double mm = 72 / 25.4;
  TVertexJob job = VertexRectangle(1000 * mm, 1000 * mm);
  job.Circle(500 * mm, 500 * mm, 5 * mm);
  const std::string input = WriteJob("frame.vtx", job.Bytes());
  Open(input);
  const std::string coarse = window->StatisticsLabel()->text().toStdString();
  EXPECT_NE(coarse.find("; curve tolerance 2.500 mm, cut within 1.46"), std::string::npos) << coarse;
  EXPECT_NE(coarse.find(" mm of the curves\nWarning: curves are cut up to 1.46"), std::string::npos)
      << coarse;
  EXPECT_TRUE(messages.empty()) << "said on the line, not in a box";

  AppSettings stored(settingsFile);
  stored.load();
  ASSERT_TRUE(ApplySettingAssignments(stored.UserDevMode, stored.cutting, {"CurveTolerance=0.1mm"}).empty());
  ASSERT_TRUE(stored.save().IsOk());
  Open(input);
  const std::string capped = window->StatisticsLabel()->text().toStdString();
  EXPECT_NE(capped.find("; curve tolerance 0.100 mm, cut within 0.0"), std::string::npos) << capped;
  EXPECT_EQ(capped.find("Warning"), std::string::npos) << capped;
}

TEST_F(MainWindow, CutToFileOutputWritesWhatTheCommandLineWritesAndEndsTheProgram) {
  Open(kSample);
  SelectPort("File Output");
  saveAnswer = dir.file("desktop.hpgl");
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::Delivered);
  EXPECT_FALSE(window->isVisible()) << "a successful cut closes the window";

  std::ostringstream out;
  std::ostringstream err;
  const std::string cliFile = dir.file("cli.hpgl");
  ASSERT_EQ(
      RunCli({"cut", "--input", kSample, "--settings", dir.file("cli.ini"), "--output", cliFile}, out, err),
      0)
      << err.str();
  EXPECT_EQ(ReadWholeFile(*saveAnswer), ReadWholeFile(cliFile));
  // The selected port and the position were stored on closing.
  AppSettings stored(settingsFile);
  stored.load();
  EXPECT_EQ(stored.PrinterName(), "File Output");
}

TEST_F(MainWindow, AnSvgDrawingIsCutAsTheCommandLineCutsItAndItsWarningsAreShownOnce) {
  const std::string svg = WriteJob(
      "art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
                 R"(<rect x="10" y="10" width="180" height="80" fill="none" stroke="red"/>)"
                 R"(<text x="20" y="60" font-size="30">Hi</text></svg>)");
  Open(svg);
  EXPECT_TRUE(Label1().rfind("Preview size (", 0) == 0) << Label1();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Reading \"" + svg + "\":\n", 0), 0u) << messages[0];
  EXPECT_EQ(messages[0].find("ot cut as drawn"), messages[0].rfind("ot cut as drawn")) << "said once";
  EXPECT_NE(messages[0].find("convert text to paths"), std::string::npos) << messages[0];

  QTest::mouseClick(window->PreviewButton(), Qt::LeftButton);
  WaitIdle();
  SelectPort("File Output");
  saveAnswer = dir.file("desktop.hpgl");
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::Delivered);
  ASSERT_EQ(messages.size(), 2u) << "the same warnings are not shown again";
  EXPECT_EQ(messages[1], "file written: \"" + *saveAnswer + "\"");

  std::ostringstream out;
  std::ostringstream err;
  const std::string cliFile = dir.file("cli.hpgl");
  ASSERT_EQ(RunCli({"cut", "--input", svg, "--settings", dir.file("cli.ini"), "--output", cliFile}, out, err),
            0)
      << err.str();
  EXPECT_EQ(ReadWholeFile(*saveAnswer), ReadWholeFile(cliFile));
}

TEST_F(MainWindow, CutWithNoPortSelectedShowsTheMessageAndKeepsTheWindow) {
  Open(kSample);
  ASSERT_EQ(window->PrinterCB()->count(), 1) << "only File Output without devices";
  ASSERT_EQ(window->PrinterCB()->currentIndex(), -1);
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(messages, std::vector<std::string>{kSelectPortMessage});
  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::NoPort);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, DeclinedSaveDialogKeepsTheWindowForAnotherTry) {
  Open(kSample);
  SelectPort("File Output");
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window->LastCutOutcome(), CutOutcome::Canceled);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->PrintButton()->isEnabled());
}

TEST_F(MainWindow, BadVertexFilesShowTheMessageAndLeaveTheWindowUsable) {
  struct TCase {
    const char* name;
    std::string bytes;  // nullopt-like: empty name means no file
    bool create;
    const char* message;
  };
  const TCase cases[] = {
      {"missing", "", false, "preview exception occurred "},
      {"damaged", std::string(96, '\xff'), true, "preview exception occurred "},
      {"empty", "", true, "the file holds no drawing: \""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    const std::string path = dir.file(std::string(c.name) + ".vtx");
    if (c.create) WriteWholeFile(path, c.bytes);
    Open(path);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(Label1(), "Preview size ");
    EXPECT_TRUE(window->StatisticsLabel()->text().isEmpty());
    EXPECT_EQ(window->workidx(), std::string(c.name) == "empty" ? 0 : -1);
    EXPECT_TRUE(window->PreviewButton()->isEnabled());
    EXPECT_TRUE(window->isVisible());
  }
}

TEST_F(MainWindow, OriginButtonsCheckTheirCornerSaveAndPreviewAgain) {
  Open(kSample);
  QTest::mouseClick(window->LumoOriginButton(), Qt::LeftButton);
  EXPECT_TRUE(window->Busy()) << "the material-flow picture comes first";
  EXPECT_TRUE(window->FlowImage()->isVisible());
  WaitIdle();
  EXPECT_TRUE(window->OriginRadio(OL_UR)->isChecked());
  AppSettings stored(settingsFile);
  stored.load();
  EXPECT_EQ(stored.OriginLocation(), OL_UR);

  QTest::mouseClick(window->CutterOriginButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_TRUE(window->OriginRadio(OL_LL)->isChecked());
  stored.load();
  EXPECT_EQ(stored.OriginLocation(), OL_LL);

  QTest::mouseClick(window->OriginRadio(OL_LR), Qt::LeftButton);
  WaitIdle();
  stored.load();
  EXPECT_EQ(stored.OriginLocation(), OL_LR);
  EXPECT_FALSE(window->FlowImage()->isVisible());
}

TEST_F(MainWindow, AMissingMaterialFlowPictureIsReportedAndThePreviewDoesNotRun) {
  Open(kSample, dir.file("no-pictures"));
  EXPECT_EQ(window->workidx(), -1) << "no processor ran";
  EXPECT_EQ(Label1(), "Preview size");
  const QString report = exceptions.UserMemo()->toPlainText();
  EXPECT_TRUE(report.contains("Exception in routine TMainFrm.PreviewButtonClick")) << report.toStdString();
  EXPECT_TRUE(report.contains("MaterialFlow ")) << report.toStdString();
  EXPECT_TRUE(window->PreviewButton()->isEnabled());
}

TEST_F(MainWindow, CancelledPropertiesChangeNothingButEnableTheCommandsAndPreviewAgain) {
  Open(kSample);
  const std::string before = ReadWholeFile(settingsFile);
  bool sawDisabled = false;
  QTimer::singleShot(100, [&] {
    sawDisabled = !window->PrintButton()->isEnabled() && !window->PrinterCB()->isEnabled();
    if (QWidget* dialog = QApplication::activeModalWidget()) QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QTest::mouseClick(window->PropertyButton(), Qt::LeftButton);
  EXPECT_TRUE(sawDisabled);
  EXPECT_TRUE(window->Busy()) << "the preview runs again";
  WaitIdle();
  EXPECT_TRUE(window->PropertyButton()->isEnabled());
  EXPECT_TRUE(window->PrintButton()->isEnabled());
  EXPECT_EQ(ReadWholeFile(settingsFile), before);
}

TEST_F(MainWindow, DumpBeforeAnyPreviewAsksForAPreviewFirst) {
  settings = std::make_unique<AppSettings>(settingsFile);
  list = std::make_unique<TPortList>(usb, nullptr, settings->manualports);
  window = std::make_unique<TMainFrm>(TMainFrmParts{*settings, *list, ORVEX_MATERIAL_FLOW_DIR, nullptr});
  window->Host().messageDialog = [this](const std::string& text, TMsgButtons) {
    messages.push_back(text);
    return TMsgResult::MR_OK;
  };
  EXPECT_FALSE(window->DumpButton()->isVisibleTo(window.get()));
  window->DumpButtonClick();
  EXPECT_EQ(messages, std::vector<std::string>{kUsePreviewFirst});
}

TEST_F(MainWindow, ClosingKeepsWhatOtherProgramsSavedAndSaysWhenItCannotSave) {
  StoreSettings({"dmCopies=1"}, OL_UR);
  Open(kSample);
  // While the window is open, `orvexprint settings set` changes the file.
  AppSettings other(settingsFile);
  other.load();
  other.UserDevMode.dmCopies = 3;
  other.UserDevMode.SetFlag(DMF_MIRRORX, true);
  other.SetUnits(UMetric);
  ASSERT_TRUE(other.save().IsOk());

  window->move(40, 50);
  window->close();
  AppSettings back(settingsFile);
  back.load();
  EXPECT_EQ(back.UserDevMode.dmCopies, 3);
  EXPECT_TRUE(back.MirrorX());
  EXPECT_EQ(back.Units(), UMetric);
  EXPECT_TRUE(messages.empty()) << messages.front();

  // A settings file marked read-only: the window says so when it closes.
  Open(kSample);
  std::filesystem::permissions(settingsFile, std::filesystem::perms::owner_read);
  window->move(60, 70);
  window->close();
  std::filesystem::permissions(settingsFile,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("The settings were not saved: ", 0), 0u) << messages[0];
}

}  // namespace
