/*
 * Drives MainWindow through MainWindowFixture, where messages_ collects message texts in place of
 * boxes, saveAnswer_ answers the save dialog, and WaitIdle waits for preview or cut work started
 * by a click. Opening vertex and SVG jobs must draw the preview in the artwork's colours and show
 * the same statistics line the command line prints. Cuts to "File Output" must write exactly the
 * bytes the command line writes. No port, a declined save, bad files, missing material-flow
 * pictures and a cancelled Properties dialog must each leave the window usable. Closing must keep
 * what other programs saved to the settings file and report a file it cannot write.
 */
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

// The preview is checked against 0xFF0000 in QRgb order, where red sits in bits 16 to 23, so the
// job's colour and the drawn colour are written differently.
constexpr std::uint32_t kVertexRed = 0xFF0000FF;  // red in the lowest byte
const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";

class MainWindowTest : public MainWindowFixture {
 protected:
  // Writes the bytes into the fixture's temporary directory and returns the path to hand to Open.
  std::string WriteJob(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    WriteWholeFile(path, bytes);
    return path;
  }
};

// The bounds check makes probes near the image edges return false instead of reading outside, and
// the mask drops alpha so only RGB is compared.
bool IsColour(const QImage& image, int x, int y, QRgb rgb) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height() && (image.pixel(x, y) & 0xFFFFFF) == rgb;
}

TEST_F(MainWindowTest, FirstActivationDrawsThePreviewOfTheArtworkInItsColours) {
  // Neither the record nor the origin corner turns the job.
  StoreSettings({"DMF_ROTATE90=0"}, OlLr);
  Open(WriteJob("rect.vtx", VertexRectangle(144, 72, kVertexRed).Bytes()));
  EXPECT_EQ(window_->windowTitle(), "Trimora Interface for Illustrator - rect.vtx");
  EXPECT_EQ(window_->Label2()->text(), "Trimora for Illustrator for Mac Version 1.04 1/24/17");
  // Worked from the artwork plus its 8 and 5 point margins: (144 + 8) / 72 = 2.11 and (72 + 5) /
  // 72 = 1.07 inches, and times 2.54 these give 5.36 and 2.72 cm.
  EXPECT_TRUE(Label1().rfind("Preview size (2.11,1.07) inches  (5.36,2.72) cm", 0) == 0) << Label1();
  EXPECT_EQ(window_->WorkIdx(), 0);
  EXPECT_TRUE(messages_.empty());

  // The preview fills the area: scale from the area, margins of 8 and 5
  // points, which fit in the area with the artwork.
  const QImage image = window_->Image1()->grab().toImage();
  // The smaller of the two axis ratios is used so the artwork and its margins fit in both
  // directions.
  const double scale = std::min((image.width() - 11) / (144.0 + 8), (image.height() - 11) / (72.0 + 5));
  EXPECT_TRUE(IsColour(image, 2, 2, 0xF8F8F8));
  EXPECT_TRUE(IsColour(image, image.width() - 3, image.height() - 3, 0xF8F8F8));
  // Accepts red anywhere in a 5 by 5 pixel square around the rounded point, which absorbs rounding
  // of the scaled coordinates.
  auto redNear = [&](double x, double y) {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (IsColour(image, static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy,
                     0xFF0000))
          return true;
    return false;
  };
  // 36 and 72 are half the artwork's height and width in points; the centre point must stay
  // background, so the rectangle is drawn as an outline only.
  EXPECT_TRUE(redNear(8 * scale, (5 + 36) * scale)) << "left edge";
  EXPECT_TRUE(redNear((8 + 72) * scale, (5 + 72) * scale)) << "bottom edge";
  EXPECT_TRUE(redNear((8 + 72) * scale, 5 * scale)) << "top edge";
  EXPECT_FALSE(redNear((8 + 72) * scale, (5 + 36) * scale)) << "inside stays background";

  // A repaint at another size draws the stored preview at that size.
  window_->resize(window_->width(), 260);
  // Lets the resize and repaint happen before the image is grabbed.
  QCoreApplication::processEvents();
  const QImage smaller = window_->Image1()->grab().toImage();
  ASSERT_LT(smaller.height(), image.height());
  const double smallerScale = std::min((smaller.width() - 11) / 144.0, (smaller.height() - 11) / 72.0);
  EXPECT_TRUE(IsColour(smaller, 2, 2, 0xF8F8F8));
  bool leftEdge = false;
  // Only horizontal offsets are tried here, at the same left-edge point (8, 41) in artwork units.
  for (int dx = -2; dx <= 2 && !leftEdge; ++dx)
    leftEdge = IsColour(smaller, static_cast<int>(std::lround(8 * smallerScale)) + dx,
                        static_cast<int>(std::lround(41 * smallerScale)), 0xFF0000);
  EXPECT_TRUE(leftEdge) << "left edge at the new scale";
}

TEST_F(MainWindowTest, ThePreviewShowsTheStatisticsOfTheCommandTextACutWouldSend) {
  Open(kSample);
  const std::string shown = window_->StatisticsLabel()->text().toStdString();
  EXPECT_TRUE(Label1().starts_with("Preview size (")) << Label1();

  // The same figures as the command line's, worked out from the same text.
  std::ostringstream out;
  std::ostringstream err;
  // The command line's stats output has the size on its first line and the figures on its second;
  // the same settings file keeps both sides' tolerance the same.
  ASSERT_EQ(RunCli({"stats", "--input", kSample, "--settings", settingsFile_}, out, err), 0) << err.str();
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
  SaveScreenshot(*window_, "main_window_statistics");

  // A cut of another job shows the figures of the text it sent.
  settings_->vertexFileName = WriteJob("rect.vtx", VertexRectangle(144, 72, kVertexRed).Bytes());
  SelectPort("File Output");
  saveAnswer_ = dir_.File("rect.hpgl");
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  // The label after the cut must match statistics recomputed from the bytes that were actually
  // written.
  EXPECT_EQ(window_->StatisticsLabel()->text().toStdString(),
            FormatJobStatistics(ComputeJobStatistics(ReadWholeFile(*saveAnswer_))));
}

TEST_F(MainWindowTest, TheStatisticsLineWarnsOfCoarseCurvesUntilTheToleranceIsCapped) {
  // A circle of 5 mm radius inside a 1 m frame (vertex files are in points).
  const double mm = 72 / 25.4;
  VertexJob job = VertexRectangle(1000 * mm, 1000 * mm);
  job.Circle(500 * mm, 500 * mm, 5 * mm);
  const std::string input = WriteJob("frame.vtx", job.Bytes());
  Open(input);
  const std::string coarse = window_->StatisticsLabel()->text().toStdString();
  EXPECT_NE(coarse.find("; curve tolerance 2.500 mm, cut within 1.46"), std::string::npos) << coarse;
  EXPECT_NE(coarse.find(" mm of the curves\nWarning: curves are cut up to 1.46"), std::string::npos)
      << coarse;
  // The coarse-curve warning is part of the statistics line; it must not also appear as a message.
  EXPECT_TRUE(messages_.empty()) << "said on the line, not in a box";

  AppSettings stored(settingsFile_);
  stored.Load();
  // An empty result means the assignment was accepted; the tolerance is changed in the stored file
  // and then picked up by reopening the job.
  ASSERT_TRUE(ApplySettingAssignments(stored.userDevMode, stored.cutting, {"CurveTolerance=0.1mm"}).empty());
  ASSERT_TRUE(stored.Save().IsOk());
  Open(input);
  const std::string capped = window_->StatisticsLabel()->text().toStdString();
  EXPECT_NE(capped.find("; curve tolerance 0.100 mm, cut within 0.0"), std::string::npos) << capped;
  EXPECT_EQ(capped.find("Warning"), std::string::npos) << capped;
}

TEST_F(MainWindowTest, CutToFileOutputWritesWhatTheCommandLineWritesAndEndsTheProgram) {
  Open(kSample);
  SelectPort("File Output");
  saveAnswer_ = dir_.File("desktop.hpgl");
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  EXPECT_FALSE(window_->isVisible()) << "a successful cut closes the window";

  std::ostringstream out;
  std::ostringstream err;
  const std::string cliFile = dir_.File("cli.hpgl");
  // The command line runs with its own settings file, so the match depends only on the job and
  // default settings, not on anything the window stored.
  ASSERT_EQ(
      RunCli({"cut", "--input", kSample, "--settings", dir_.File("cli.ini"), "--output", cliFile}, out, err),
      0)
      << err.str();
  EXPECT_EQ(ReadWholeFile(*saveAnswer_), ReadWholeFile(cliFile));
  // The selected port and the position were stored on closing.
  AppSettings stored(settingsFile_);
  stored.Load();
  // Closing after the cut stored the selected port.
  EXPECT_EQ(stored.PrinterName(), "File Output");
}

TEST_F(MainWindowTest, AnSvgDrawingIsCutAsTheCommandLineCutsItAndItsWarningsAreShownOnce) {
  // The text element is what gives the SVG its conversion warning.
  const std::string svg = WriteJob(
      "art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
                 R"(<rect x="10" y="10" width="180" height="80" fill="none" stroke="red"/>)"
                 R"(<text x="20" y="60" font-size="30">Hi</text></svg>)");
  Open(svg);
  EXPECT_TRUE(Label1().rfind("Preview size (", 0) == 0) << Label1();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Reading \"" + svg + "\":\n", 0), 0u) << messages_[0];
  // The first and last positions agree, so the phrase is not repeated in the message.
  EXPECT_EQ(messages_[0].find("ot cut as drawn"), messages_[0].rfind("ot cut as drawn")) << "said once";
  EXPECT_NE(messages_[0].find("convert text to paths"), std::string::npos) << messages_[0];

  // Previewing again and then cutting must not repeat the reading warnings; the only new message
  // is the file-written notice.
  QTest::mouseClick(window_->PreviewButton(), Qt::LeftButton);
  WaitIdle();
  SelectPort("File Output");
  saveAnswer_ = dir_.File("desktop.hpgl");
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  ASSERT_EQ(messages_.size(), 2u) << "the same warnings are not shown again";
  EXPECT_EQ(messages_[1], "file written: \"" + *saveAnswer_ + "\"");

  std::ostringstream out;
  std::ostringstream err;
  const std::string cliFile = dir_.File("cli.hpgl");
  ASSERT_EQ(
      RunCli({"cut", "--input", svg, "--settings", dir_.File("cli.ini"), "--output", cliFile}, out, err), 0)
      << err.str();
  EXPECT_EQ(ReadWholeFile(*saveAnswer_), ReadWholeFile(cliFile));
}

TEST_F(MainWindowTest, CutWithNoPortSelectedShowsTheMessageAndKeepsTheWindow) {
  Open(kSample);
  ASSERT_EQ(window_->PrinterCB()->count(), 1) << "only File Output without devices";
  // Index -1 means nothing is selected, which is the case the Print click must reject with the
  // select-port message.
  ASSERT_EQ(window_->PrinterCB()->currentIndex(), -1);
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(messages_, std::vector<std::string>{kSelectPortMessage});
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::NoPort);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, DeclinedSaveDialogKeepsTheWindowForAnotherTry) {
  Open(kSample);
  SelectPort("File Output");
  // With saveAnswer_ left unset the save dialog is declined, which gives CutOutcome::Canceled.
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_EQ(window_->LastCutOutcome(), CutOutcome::Canceled);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->PrintButton()->isEnabled());
}

TEST_F(MainWindowTest, BadVertexFilesShowTheMessageAndLeaveTheWindowUsable) {
  struct Case {
    const char* name;
    std::string bytes;  // nullopt-like: empty name means no file
    bool create;
    const char* message;
  };
  // Missing and damaged files fail with a preview exception, while an empty file is read but holds
  // no drawing, which is why only the empty case ends with WorkIdx 0.
  const Case cases[] = {
      {"missing", "", false, "preview exception occurred "},
      {"damaged", std::string(96, '\xff'), true, "preview exception occurred "},
      {"empty", "", true, "the file holds no drawing: \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    const std::string path = dir_.File(std::string(c.name) + ".vtx");
    if (c.create) WriteWholeFile(path, c.bytes);
    Open(path);
    if (c.message) {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].rfind(c.message, 0), 0u) << messages_[0];
    } else {
      EXPECT_TRUE(messages_.empty());
    }
    // Each failure resets the size label to "Preview size " with a trailing space and clears the
    // statistics.
    EXPECT_EQ(Label1(), "Preview size ");
    EXPECT_TRUE(window_->StatisticsLabel()->text().isEmpty());
    EXPECT_EQ(window_->WorkIdx(), std::string(c.name) == "empty" ? 0 : -1);
    EXPECT_TRUE(window_->PreviewButton()->isEnabled());
    EXPECT_TRUE(window_->isVisible());
  }
}

TEST_F(MainWindowTest, OriginButtonsCheckTheirCornerSaveAndPreviewAgain) {
  Open(kSample);
  // This origin button shows the material-flow picture first and is busy; only after WaitIdle is
  // the corner checked and saved.
  QTest::mouseClick(window_->LumoOriginButton(), Qt::LeftButton);
  EXPECT_TRUE(window_->Busy()) << "the material-flow picture comes first";
  EXPECT_TRUE(window_->FlowImage()->isVisible());
  WaitIdle();
  EXPECT_TRUE(window_->OriginRadio(OlUr)->isChecked());
  AppSettings stored(settingsFile_);
  stored.Load();
  EXPECT_EQ(stored.OriginLocation(), OlUr);

  QTest::mouseClick(window_->CutterOriginButton(), Qt::LeftButton);
  WaitIdle();
  EXPECT_TRUE(window_->OriginRadio(OlLl)->isChecked());
  stored.Load();
  EXPECT_EQ(stored.OriginLocation(), OlLl);

  // Choosing the radio button directly saves the corner without leaving the flow picture visible.
  QTest::mouseClick(window_->OriginRadio(OlLr), Qt::LeftButton);
  WaitIdle();
  stored.Load();
  EXPECT_EQ(stored.OriginLocation(), OlLr);
  EXPECT_FALSE(window_->FlowImage()->isVisible());
}

TEST_F(MainWindowTest, AMissingMaterialFlowPictureIsReportedAndThePreviewDoesNotRun) {
  // The second argument points Open at a picture directory that was never created, so the preview
  // stops before any processor runs and the failure goes to the exception report form.
  Open(kSample, dir_.File("no-pictures"));
  EXPECT_EQ(window_->WorkIdx(), -1) << "no processor ran";
  EXPECT_EQ(Label1(), "Preview size");
  const QString report = exceptions_.UserMemo()->toPlainText();
  EXPECT_TRUE(report.contains("Exception in routine TMainFrm.PreviewButtonClick")) << report.toStdString();
  EXPECT_TRUE(report.contains("MaterialFlow ")) << report.toStdString();
  EXPECT_TRUE(window_->PreviewButton()->isEnabled());
}

TEST_F(MainWindowTest, CancelledPropertiesChangeNothingButEnableTheCommandsAndPreviewAgain) {
  Open(kSample);
  const std::string before = ReadWholeFile(settingsFile_);
  bool sawDisabled = false;
  // Fires while the modal Properties dialog runs inside the click below: it records whether Print
  // and the port list were disabled, then presses Escape to cancel.
  QTimer::singleShot(100, [&] {
    sawDisabled = !window_->PrintButton()->isEnabled() && !window_->PrinterCB()->isEnabled();
    if (QWidget* dialog = QApplication::activeModalWidget()) QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QTest::mouseClick(window_->PropertyButton(), Qt::LeftButton);
  EXPECT_TRUE(sawDisabled);
  EXPECT_TRUE(window_->Busy()) << "the preview runs again";
  WaitIdle();
  EXPECT_TRUE(window_->PropertyButton()->isEnabled());
  EXPECT_TRUE(window_->PrintButton()->isEnabled());
  EXPECT_EQ(ReadWholeFile(settingsFile_), before);
}

TEST_F(MainWindowTest, DumpBeforeAnyPreviewAsksForAPreviewFirst) {
  // Builds the window without Open so that no preview has run, with messageDialog replaced to
  // collect the text.
  settings_ = std::make_unique<AppSettings>(settingsFile_);
  list_ = std::make_unique<PortListModel>(usb_, nullptr, settings_->manualports);
  window_ = std::make_unique<MainWindow>(MainFrmParts{*settings_, *list_, ORVEX_MATERIAL_FLOW_DIR, nullptr});
  window_->Host().messageDialog = [this](const std::string& text, MsgButtons) {
    messages_.push_back(text);
    return MsgResult::MrOk;
  };
  // The Dump button is hidden, so its handler is called directly.
  EXPECT_FALSE(window_->DumpButton()->isVisibleTo(window_.get()));
  window_->DumpButtonClick();
  EXPECT_EQ(messages_, std::vector<std::string>{kUsePreviewFirst});
}

TEST_F(MainWindowTest, ClosingKeepsWhatOtherProgramsSavedAndSaysWhenItCannotSave) {
  StoreSettings({"dmCopies=1"}, OlUr);
  Open(kSample);
  // While the window is open, `orvexprint settings set` changes the file.
  AppSettings other(settingsFile_);
  other.Load();
  other.userDevMode.dmCopies = 3;
  other.userDevMode.SetFlag(DMF_MIRRORX, true);
  other.SetUnits(UMetric);
  ASSERT_TRUE(other.Save().IsOk());

  // Moving the window gives closing a new position to save.
  window_->move(40, 50);
  window_->close();
  AppSettings back(settingsFile_);
  back.Load();
  EXPECT_EQ(back.userDevMode.dmCopies, 3);
  EXPECT_TRUE(back.MirrorX());
  EXPECT_EQ(back.Units(), UMetric);
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // A settings file marked read-only: the window says so when it closes.
  Open(kSample);
  // Made read-only so saving on close fails; write permission is restored right after so the
  // test's files stay writable.
  std::filesystem::permissions(settingsFile_, std::filesystem::perms::owner_read);
  window_->move(60, 70);
  window_->close();
  std::filesystem::permissions(settingsFile_,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("The settings were not saved: ", 0), 0u) << messages_[0];
}

}  // namespace
