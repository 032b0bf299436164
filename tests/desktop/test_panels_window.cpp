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
    const std::string path = dir.file("tall.vtx");
    WriteWholeFile(path, VertexRectangle(72, 216).Bytes());
    return path;
  }

  void StoreMediaWidth(std::int32_t mediaWidth) {
    AppSettings stored(settingsFile);
    stored.load();
    stored.cutting.mediaWidth = mediaWidth;
    stored.cutting.panelOverlap = 120;
    ASSERT_TRUE(stored.save().IsOk());
  }

  // Pixels of the overlay's edge colour in the preview.
  int OverlayPixels() const {
    const QImage image = window->Image1()->grab().toImage();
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
  TPanelChoice* choice = window->PanelChoice();
  ASSERT_FALSE(choice->isHidden());
  QComboBox* panels = choice->List();
  ASSERT_EQ(panels->count(), 4);
  EXPECT_EQ(panels->itemText(0), "All");
  EXPECT_EQ(panels->itemText(3), "3");
  EXPECT_EQ(choice->Choice(), 0);
  EXPECT_GT(OverlayPixels(), 100);
  SaveScreenshot(*window, "main_window_panels");

  // Panel 2 alone, as the command line cuts it.
  panels->setCurrentIndex(2);
  SelectPort("File Output");
  saveAnswer = dir.file("panel2.txt");
  QTest::mouseClick(window->PrintButton(), Qt::LeftButton);
  WaitIdle();
  ASSERT_EQ(window->LastCutOutcome(), CutOutcome::Delivered);
  std::ostringstream out, err;
  const std::string expected = dir.file("expected.txt");
  ASSERT_EQ(
      RunCli({"cut", "--input", TallJob(), "--settings", settingsFile, "--output", expected, "--panel", "2"},
             out, err),
      0)
      << err.str();
  EXPECT_EQ(ReadWholeFile(*saveAnswer), ReadWholeFile(expected));
}

TEST_F(PanelsWindow, AJobThatFitsTheMediaHasNoPanelChoiceAndNoOverlay) {
  StoreMediaWidth(4000);
  Open(TallJob());
  EXPECT_TRUE(window->PanelChoice()->isHidden());
  EXPECT_EQ(OverlayPixels(), 0);
}

}  // namespace
