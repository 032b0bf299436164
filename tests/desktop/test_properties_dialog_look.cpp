// How the cutter properties dialog looks: the unit beside every length (and
// percentage and angle), following the units choice, and a dialog that fits
// its screen, scrolling its rows when the screen is too small for them
// (also run at QT_SCALE_FACTOR=1.25, see tests/CMakeLists.txt).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "desktop/dialog_test_support.h"
#include "desktop/properties_dialog.h"
#include "settings/app_settings.h"
#include "support/temp_dir.h"

namespace {

class PropertiesDialogLook : public ::testing::Test {
 protected:
  void SetUp() override { settings_.DefaultProperties(); }
  TempDir dir_;
  AppSettings settings_{dir_.File("settings.ini"), ScreenSize{1920, 1080}};
};

TEST_F(PropertiesDialogLook, EveryLengthShowsItsUnitBesideItAndTheUnitFollowsTheUnitsChoice) {
  PropertiesDialog dialog(settings_);
  dialog.show();
  struct Row {
    const char* edit;
    const char* inches;
    const char* centimetres;
  };
  const Row rows[] = {
      {"dmEdgeOffset", "in", "cm"}, {"dmJobSpace", "in", "cm"},      {"dmTiled", "in", "cm"},
      {"dmWeedSpace", "in", "cm"},  {"dmMinimumVector", "in", "cm"}, {"dmOvercut", "in", "cm"},
      {"BladeOffset", "in", "cm"},  {"dmScale", "%", "%"},           {"BladeCornerAngle", "\u00b0", "\u00b0"},
  };
  for (const bool metric : {false, true}) {
    dialog.List("Units")->setCurrentIndex(metric ? 1 : 0);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.edit);
      QLabel* unit = dialog.UnitLabel(row.edit);
      ASSERT_NE(unit, nullptr);
      EXPECT_EQ(unit->text().toStdString(), metric ? row.centimetres : row.inches);
      EXPECT_TRUE(unit->isVisible());
      // Beside its edit, on the same line.
      const QLineEdit* edit = dialog.Edit(row.edit);
      const QPoint editAt = edit->mapTo(&dialog, QPoint(0, edit->height() / 2));
      const QPoint unitAt = unit->mapTo(&dialog, QPoint(0, unit->height() / 2));
      EXPECT_GT(unitAt.x(), editAt.x() + edit->width() - 1);
      EXPECT_NEAR(unitAt.y(), editAt.y(), 4);
    }
  }
  // Counts and forces have no unit beside them.
  for (const char* plain : {"dmCopies", "dmForce1", "dmVelocity1", "dmSamePoint"})
    EXPECT_EQ(dialog.UnitLabel(plain), nullptr) << plain;
}

TEST_F(PropertiesDialogLook, TheDialogFitsItsScreenAndTheRowsScrollWhenItIsTooSmall) {
  PropertiesDialog dialog(settings_);
  dialog.show();
  QApplication::processEvents();
  const QRect available = dialog.screen()->availableGeometry();
  EXPECT_LE(dialog.frameGeometry().height(), available.height());
  EXPECT_LE(dialog.frameGeometry().width(), available.width());
  // OK and Cancel are always on show.
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_TRUE(dialog.rect().contains(QRect(buttons->mapTo(&dialog, QPoint(0, 0)), buttons->size())));
  // Rows the dialog has no room for are a scroll away.
  QScrollArea* rows = dialog.Rows();
  const int hidden = rows->widget()->height() - rows->viewport()->height();
  if (hidden > 0) {
    EXPECT_TRUE(rows->verticalScrollBar()->isVisible());
    EXPECT_GE(rows->verticalScrollBar()->maximum(), hidden);
  }
  SaveScreenshot(dialog, "properties_dialog_on_its_screen");
}

}  // namespace
