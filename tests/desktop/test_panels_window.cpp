/*
 * Checks the main window's panel display. A job taller than the stored media width gets a panel
 * list and an overlay drawn over the preview, and cutting one chosen panel to File Output gives
 * byte for byte what the command line writes for that panel. A job that fits the media shows
 * neither.
 */
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <sstream>

#include "cli/commands.h"
#include "desktop/dialog_test_support.h"
#include "desktop/panel_choice.h"
#include "desktop/preview_view.h"
#include "main_window_fixture.h"
#include "support/vertex_job.h"

namespace {

class PanelsWindow : public MainWindowFixture {
 protected:
  // A frame one inch wide and three tall: on 30 mm media with 3 mm overlap,
  // three panels across the preview's height.
  std::string TallJob() {
    const std::string path = dir_.File("tall.vtx");
    // Each call writes the same path with the same content, so calling TallJob() again for the
    // command line rewrites an identical file.
    WriteWholeFile(path, VertexRectangle(72, 216).Bytes());
    return path;
  }

  void StoreMediaWidth(std::int32_t mediaWidth) {
    AppSettings stored(settingsFile_);
    stored.Load();
    stored.cutting.mediaWidth = mediaWidth;
    // The overlap is the same in both tests; only the width decides whether panels appear. It has
    // to be stored before Open reads the settings.
    stored.cutting.panelOverlap = 120;
    ASSERT_TRUE(stored.Save().IsOk());
  }

  // Pixels of the overlay's edge colour in the preview.
  int OverlayPixels() const {
    const QImage image = window_->Image1()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xD03030) ++count;
    return count;
  }
};

TEST_F(PanelsWindow, APanelledJobShowsItsPanelsOverThePreviewAndOffersThemBesideCut) {
  StoreMediaWidth(1200);
  Open(TallJob());
  PanelChoiceWidget* choice = window_->PanelChoice();
  ASSERT_FALSE(choice->isHidden());
  QComboBox* panels = choice->List();
  // Four entries: "All" at index 0, then one per panel, "1" to "3".
  ASSERT_EQ(panels->count(), 4);
  EXPECT_EQ(panels->itemText(0), "All");
  EXPECT_EQ(panels->itemText(3), "3");
  EXPECT_EQ(choice->Choice(), 0);
  EXPECT_GT(OverlayPixels(), 100);
  SaveScreenshot(*window_, "main_window_panels");

  // Panel 2 alone, as the command line cuts it.
  panels->setCurrentIndex(2);
  SelectPort("File Output");
  saveAnswer_ = dir_.File("panel2.txt");
  QTest::mouseClick(window_->PrintButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(window_->LastCutOutcome(), CutOutcome::Delivered);
  std::ostringstream out, err;
  const std::string expected = dir_.File("expected.txt");
  ASSERT_EQ(
      RunCli({"cut", "--input", TallJob(), "--settings", settingsFile_, "--output", expected, "--panel", "2"},
             out, err),
      0)
      << err.str();
  EXPECT_EQ(ReadWholeFile(*saveAnswer_), ReadWholeFile(expected));
}

TEST_F(PanelsWindow, AJobThatFitsTheMediaHasNoPanelChoiceAndNoOverlay) {
  StoreMediaWidth(4000);
  Open(TallJob());
  EXPECT_TRUE(window_->PanelChoice()->isHidden());
  EXPECT_EQ(OverlayPixels(), 0);
}

}  // namespace
