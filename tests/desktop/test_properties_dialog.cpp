// The cutter properties dialog through its real widgets: OK and Cancel, the
// units and their conversions, the flag lists, the pen mirrors, text that is
// refused, every field of the table on show, and a layout that fits.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "desktop/dialog_test_support.h"
#include "desktop/properties_dialog.h"
#include "desktop/properties_rows.h"
#include "settings/app_settings.h"
#include "settings/cutting_options.h"
#include "settings/settings_fields.h"
#include "support/temp_dir.h"

namespace {

// Every test starts from DefaultProperties, over settings backed by a temporary ini file and a
// 1920x1080 screen size.
class PropertiesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.DefaultProperties(); }

  // A fresh dialog over the settings, as each showing starts.
  std::unique_ptr<PropertiesDialog> Dialog() {
    auto d = std::make_unique<PropertiesDialog>(settings_);
    // The dialog's message and warning hooks are pointed at the two vectors, so tests can check
    // the exact text they would show.
    d->showMessage = [this](const QString& text) { messages_.push_back(text.toStdString()); };
    d->showWarning = [this](const QString& text) { warnings_.push_back(text.toStdString()); };
    return d;
  }
  static QString Text(PropertiesDialog& d, const char* field) { return d.Edit(field)->text(); }
  static void Type(PropertiesDialog& d, const char* name, const char* text) { d.Edit(name)->setText(text); }
  // Both asserts are fatal, but inside a void helper they only return from Choose, and the calling
  // test goes on.
  static void Choose(PropertiesDialog& d, const char* list, const char* item) {
    QComboBox* box = d.List(list);
    ASSERT_NE(box, nullptr) << list;
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << list << ": " << item;
    box->setCurrentIndex(index);
  }

  TempDir dir_;
  std::vector<std::string> messages_;  // what the dialog showed
  std::vector<std::string> warnings_;  // the unusual values it stored
  AppSettings settings_{dir_.File("settings.ini"), ScreenSize{1920, 1080}};
};

// Compares every byte of the two records, so a change to any field makes them differ.
bool SameRecord(const CutterSettings& a, const CutterSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Shows that OK with nothing typed still stores each value as parsed back from its shown text, and
// sets DevPresent.
TEST_F(PropertiesDialogTest, OkUnchangedStoresTheShownValuesAndMarksTheRecordPresent) {
  // The weed distance is shown with two decimals: 101 reads 0.1 inch and
  // comes back as 102; in centimetres it reads 0.25 and comes back as 100.
  struct Case {
    UnitSystem units;
    const char* weedShown;
    std::int32_t weedStored;
    // Job space appears with three decimals: 0.125 inch, and 0.317 in centimetres.
    const char* jobSpaceShown;
  };
  for (const Case& c : {Case{UEnglish, "0.1", 102, "0.125"}, Case{UMetric, "0.25", 100, "0.317"}}) {
    settings_.DefaultProperties();
    settings_.SetUnits(c.units);
    // The expected record is the default one with only the weed distance changed by the round trip
    // through the shown text.
    CutterSettings expected = settings_.userDevMode;
    expected.dmWeedSpace = c.weedStored;
    auto d = Dialog();
    EXPECT_EQ(Text(*d, "dmWeedSpace"), c.weedShown);
    EXPECT_EQ(Text(*d, "dmJobSpace"), c.jobSpaceShown);
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(SameRecord(settings_.userDevMode, expected)) << "weed " << settings_.userDevMode.dmWeedSpace;
    EXPECT_TRUE(settings_.DevPresent());
  }
}

// Typed text and a changed list are dropped on Cancel, and DevPresent stays false because nothing
// was stored.
TEST_F(PropertiesDialogTest, CancelLeavesTheRecordAsItWas) {
  const CutterSettings before = settings_.userDevMode;
  auto d = Dialog();
  Type(*d, "dmCopies", "7");
  Type(*d, "dmOvercut", "1");
  Choose(*d, "Sort Method", "Tiled");
  d->reject();
  EXPECT_TRUE(SameRecord(settings_.userDevMode, before));
  EXPECT_FALSE(settings_.DevPresent());
}

// Lengths are stored at 400 units per centimetre (1016 per inch). A comma works as the decimal
// point: "0,5" gives 200 and "2.54" gives 1016.
TEST_F(PropertiesDialogTest, LengthsInCentimetresRoundTripAndAutoStaysAuto) {
  settings_.SetUnits(UMetric);
  auto d = Dialog();
  Type(*d, "dmOvercut", "0,5");
  Type(*d, "dmEdgeOffset", "2.54");
  // "Auto" in any case is stored as kJobspaceAuto and shown back as "auto". An empty job space
  // later stores 0.
  Type(*d, "dmJobSpace", "Auto");
  d->accept();
  EXPECT_EQ(Text(*d, "dmJobSpace"), "auto");
  EXPECT_EQ(settings_.userDevMode.dmOvercut, 200);
  EXPECT_EQ(settings_.userDevMode.dmEdgeOffset, 1016);
  EXPECT_EQ(settings_.userDevMode.dmJobSpace, kJobspaceAuto);

  // A fresh dialog reads the stored units back, so 200 shows as 0.5 and 1016 as 2.54.
  auto again = Dialog();
  EXPECT_EQ(Text(*again, "dmOvercut"), "0.5");
  EXPECT_EQ(Text(*again, "dmEdgeOffset"), "2.54");
  EXPECT_EQ(Text(*again, "dmJobSpace"), "auto");
  Type(*again, "dmJobSpace", "");
  again->accept();
  EXPECT_EQ(settings_.userDevMode.dmJobSpace, 0);
}

TEST_F(PropertiesDialogTest, CuttingOptionsRoundTripThroughOkAndCancelLeavesThem) {
  settings_.SetUnits(UMetric);
  auto d = Dialog();
  EXPECT_EQ(Text(*d, "BladeOffset"), "0");
  EXPECT_EQ(Text(*d, "BladeCornerAngle"), "30");
  EXPECT_EQ(d->List("InsideFirst")->currentText(), "No");
  // 0.025 cm at 400 units per centimetre stores 10. Likewise 0.01 cm for the curve tolerance
  // stores 4.
  Type(*d, "BladeOffset", "0,025");  // 0.25 mm
  Type(*d, "BladeCornerAngle", "45");
  Choose(*d, "InsideFirst", "Yes");
  EXPECT_EQ(Text(*d, "CurveTolerance"), "0");
  Type(*d, "CurveTolerance", "0,01");  // 0.1 mm
  d->accept();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(settings_.cutting, (CuttingOptions{10, 45, true, 4}));

  // Saved with the settings, and shown again in either unit.
  ASSERT_TRUE(settings_.Save().IsOk());
  // A second AppSettings loading the same file shows that Save wrote the cutting options out.
  AppSettings stored(dir_.File("settings.ini"), ScreenSize{1920, 1080});
  stored.Load();
  EXPECT_EQ(stored.cutting, settings_.cutting);
  EXPECT_EQ(Text(*Dialog(), "BladeOffset"), "0.025");
  settings_.SetUnits(UEnglish);
  auto inches = Dialog();
  // The stored 10 units are 10/1016 inch, about 0.0098, which is shown as 0.01.
  EXPECT_EQ(Text(*inches, "BladeOffset"), "0.01");
  EXPECT_EQ(inches->List("InsideFirst")->currentText(), "Yes");

  // Cancel keeps what was stored, whatever was typed.
  Type(*inches, "BladeOffset", "0.1");
  Type(*inches, "BladeCornerAngle", "90");
  Choose(*inches, "InsideFirst", "No");
  inches->reject();
  EXPECT_EQ(settings_.cutting, (CuttingOptions{10, 45, true, 4}));
}

TEST_F(PropertiesDialogTest, DeliveryOptionsRoundTripThroughOk) {
  auto d = Dialog();
  EXPECT_EQ(d->List("CompactCoordinates")->currentText(), "No");
  // Serial flow control offers three choices. The chosen one is stored through settings_.cutting,
  // and a fresh dialog shows it again.
  ASSERT_EQ(d->List("SerialFlowControl")->count(), 3);
  EXPECT_EQ(d->List("SerialFlowControl")->currentText(), "none");
  EXPECT_EQ(Text(*d, "SerialChunkPause"), "3000");
  EXPECT_EQ(Text(*d, "SerialStallTimeout"), "60");
  Choose(*d, "CompactCoordinates", "Yes");
  Choose(*d, "SerialFlowControl", "xonxoff");
  Type(*d, "SerialChunkPause", "800");
  Type(*d, "SerialStallTimeout", "20");
  d->accept();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.cutting.compactCoordinates);
  EXPECT_EQ(SerialFlowControlOf(settings_.cutting), SerialFlowControl::SfXonXoff);
  EXPECT_EQ(settings_.cutting.serialChunkPause, 800);
  EXPECT_EQ(settings_.cutting.serialStallTimeout, 20);
  EXPECT_EQ(Dialog()->List("SerialFlowControl")->currentText(), "xonxoff");
}

// The range is checked in the shown unit: in centimetres the blade offset may lie from 0 to 10, so
// 11 is refused. Both faults come in one message, one line each, and the cutting options keep
// their defaults.
TEST_F(PropertiesDialogTest, CuttingOptionsOutsideTheirRangeAreRefusedInTheShownUnit) {
  settings_.SetUnits(UMetric);
  auto d = Dialog();
  Type(*d, "BladeOffset", "11");
  Type(*d, "BladeCornerAngle", "half");
  d->accept();
  EXPECT_NE(d->result(), QDialog::Accepted);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Blade Offset must lie between 0 and 10, not 11\nBlade Corner Angle takes a number, not 'half'");
  EXPECT_EQ(settings_.cutting, CuttingOptions{});
}

TEST_F(PropertiesDialogTest, ChangingTheUnitsShowsTheStoredSettingsAgainAndTakesEffectOnlyOnOk) {
  settings_.userDevMode.dmOvercut = 1016;
  for (const bool ok : {false, true}) {
    settings_.SetUnits(UEnglish);
    auto d = Dialog();
    EXPECT_EQ(Text(*d, "dmOvercut"), "1");
    Type(*d, "dmCopies", "9");
    Choose(*d, "Units", "Centimeters");
    EXPECT_EQ(Text(*d, "dmOvercut"), "2.54");
    EXPECT_EQ(Text(*d, "dmCopies"), "1");  // the unconfirmed edit is gone
    EXPECT_EQ(settings_.Units(), UEnglish) << "not before OK";
    if (ok)
      d->accept();
    else
      d->reject();
    EXPECT_EQ(settings_.Units(), ok ? UMetric : UEnglish) << ok;
    // Only the unit setting changes on OK; the stored overcut stays 1016 either way.
    EXPECT_EQ(settings_.userDevMode.dmOvercut, 1016) << ok;
  }
}

TEST_F(PropertiesDialogTest, DefaultsAreShownForConfirmingAndCancelKeepsTheUsersRecord) {
  settings_.userDevMode.dmCopies = 3;
  settings_.SetDevPresent(true);
  const CutterSettings before = settings_.userDevMode;
  // The third argument makes the dialog show default values (copies 1) instead of the user's
  // record. Cancel leaves the record of 3 copies and DevPresent as they were, and OK stores the
  // defaults.
  auto d = std::make_unique<PropertiesDialog>(settings_, nullptr, true);
  EXPECT_EQ(Text(*d, "dmCopies"), "1");
  d->reject();
  EXPECT_TRUE(SameRecord(settings_.userDevMode, before));
  EXPECT_TRUE(settings_.DevPresent());
  d = std::make_unique<PropertiesDialog>(settings_, nullptr, true);
  d->accept();
  EXPECT_EQ(settings_.userDevMode.dmCopies, 1);
}

// The same table of ranges as "orvexprint settings set": what cannot work is
// refused, naming the field and the range; what is only unusual is stored
// after a warning.
TEST_F(PropertiesDialogTest, ValuesThatCannotWorkAreRefusedAndUnusualOnesStoredWithAWarning) {
  // Refused values keep the dialog open and the record unchanged. Stored ones may bring one
  // warning that names the usual range in the shown unit.
  struct Case {
    const char* field;
    const char* typed;
    const char* refused;  // the message, or nullptr when stored
    const char* warned;   // the warning when stored, or nullptr
  } cases[] = {
      {"dmCopies", "-5", "Copy Count must lie between 1 and 32767, not -5", nullptr},
      {"dmCopies", "0", "Copy Count must lie between 1 and 32767, not 0", nullptr},
      {"dmScale", "0", "Scaling must lie between 1 and 32767, not 0", nullptr},
      {"dmVelocity1", "99999", nullptr,
       "Speed Applied To Black Tool #1 = 99999 is outside the usual 1..100; stored anyway"},
      {"dmOvercut", "50", nullptr, "Overcut = 50 in is outside the usual 0 in..39.3701 in; stored anyway"},
      {"dmCopies", "2", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.typed);
    settings_.DefaultProperties();
    const CutterSettings before = settings_.userDevMode;
    messages_.clear();
    warnings_.clear();
    auto d = Dialog();
    Type(*d, c.field, c.typed);
    d->accept();
    if (c.refused) {
      EXPECT_NE(d->result(), QDialog::Accepted);
      EXPECT_EQ(messages_, std::vector<std::string>{c.refused});
      EXPECT_TRUE(SameRecord(settings_.userDevMode, before));
      continue;
    }
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(warnings_, c.warned ? std::vector<std::string>{c.warned} : std::vector<std::string>{});
    // A stored value is shown back exactly as typed, for example an overcut of 50 inches.
    EXPECT_EQ(Text(*d, c.field).toStdString(), c.typed);
  }
}

// Each list writes only its own flag group, and a fresh dialog shows the chosen item again. Item
// texts are used exactly as the dialog shows them.
TEST_F(PropertiesDialogTest, ListsSetTheirFlagGroupAndShowTheStoredFlags) {
  struct Case {
    const char* list;
    const char* item;
    std::int32_t set;    // bits that must be set after OK
    std::int32_t clear;  // bits that must be clear after OK
  };
  const Case cases[] = {
      {"Mirror", "Mirror x/y axes", DMF_MIRRORX | DMF_MIRRORY, 0},
      {"Mirror", "None", 0, DMF_MIRRORX | DMF_MIRRORY},
      {"Mirror", "Mixxor x axis", DMF_MIRRORX, DMF_MIRRORY},
      {"Sort Method", "Tiled", DMF_SORTTILED, DMF_SORTDISTANCE},
      {"Sort Method", "None", 0, DMF_SORTMASK},
      {"Loop Control", "All Clockwise", DMF_LOOPCW, DMF_LOOPCCW},
      {"Rotate Image", "Rotate 270°", DMF_ROTATE270, DMF_ROTATE90 | DMF_ROTATE180},
      {"Combine Polygons", "No", 0, DMF_COMBINE},
      {"End Point", "Origin", DMF_ENDORIGIN, 0},
      {"Multiple Pen Output", "Yes", DMF_MULTIPEN, 0},
      {"Up Speed = Down Speed", "Yes", DMF_UPEQUALDOWN, 0},
  };
  for (const Case& c : cases) {
    auto d = Dialog();
    Choose(*d, c.list, c.item);
    d->accept();
    const std::int32_t flags = settings_.userDevMode.Flags;
    EXPECT_EQ(flags & c.set, c.set) << c.list << ": " << c.item;
    EXPECT_EQ(flags & c.clear, 0) << c.list << ": " << c.item;
    EXPECT_EQ(Dialog()->List(c.list)->currentText(), c.item);  // shown again as chosen
  }

  auto d = Dialog();
  Choose(*d, "dmFindOrigin", "Edge");
  d->accept();
  EXPECT_EQ(settings_.userDevMode.dmFindOrigin, FoEdgeoffset);
  const SettingsField& findOrigin = *FindSettingsField("dmFindOrigin");
  // A value past the last list item shows no selection, and OK without a choice keeps the stored
  // 9.
  SetFieldValue(settings_.userDevMode, findOrigin, 9);  // beyond the list: shown as no item and kept
  auto beyond = Dialog();
  EXPECT_EQ(beyond->List("dmFindOrigin")->currentIndex(), -1);
  beyond->accept();
  EXPECT_EQ(GetFieldValue(settings_.userDevMode, findOrigin), 9);

  // Flags that mix groups are shown as one item per list: Increasing X for sorting and Rotate 90°
  // for rotation.
  settings_.userDevMode.Flags =
      DMF_SORTINCX | DMF_SORTTILED | DMF_ROTATE90 | DMF_ROTATE180;  // as no dialog writes it
  auto odd = Dialog();
  EXPECT_EQ(odd->List("Sort Method")->currentText(), "Increasing X");
  EXPECT_EQ(odd->List("Rotate Image")->currentText(), "Rotate 90°");
}

// The pen edits and the tool-two edits mirror each other in both directions, and OK stores the
// value in index 1 of the force and velocity arrays.
TEST_F(PropertiesDialogTest, ThePenEditsMirrorToolTwo) {
  auto d = Dialog();
  EXPECT_EQ(d->Edit("Force Applied To Pen")->text(), "6");
  Type(*d, "Force Applied To Pen", "9");
  EXPECT_EQ(Text(*d, "dmForce2"), "9");
  Type(*d, "dmVelocity2", "40");
  EXPECT_EQ(d->Edit("Speed Applied To Pen")->text(), "40");
  d->accept();
  EXPECT_EQ(settings_.userDevMode.dmForce[1], 9);
  EXPECT_EQ(settings_.userDevMode.dmVelocity[1], 40);
}

// Text that is not a number and numbers out of range are all listed in one message. Nothing is
// stored, including the valid overcut, until every field parses.
TEST_F(PropertiesDialogTest, TextThatIsNoNumberOrDoesNotFitKeepsTheDialogOpen) {
  const CutterSettings before = settings_.userDevMode;
  auto d = Dialog();
  Type(*d, "dmCopies", "many");
  Type(*d, "dmScale", "70000");
  Type(*d, "dmOvercut", "1");
  d->accept();
  EXPECT_NE(d->result(), QDialog::Accepted);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Copy Count takes a number, not 'many'\nScaling must lie between 1 and 32767, not 70000");
  EXPECT_TRUE(SameRecord(settings_.userDevMode, before));

  // Once the faulty fields are corrected, the same dialog accepts and stores all fields, so the
  // overcut of 1 inch becomes 1016.
  Type(*d, "dmCopies", "2");
  Type(*d, "dmScale", "50");
  d->accept();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(settings_.userDevMode.dmCopies, 2);
  EXPECT_EQ(settings_.userDevMode.dmOvercut, 1016);
}

TEST_F(PropertiesDialogTest, EveryCaptionedFieldAndEveryFlagHasAControl) {
  auto d = Dialog();
  std::set<std::string> labels;
  for (QLabel* l : d->findChildren<QLabel*>()) labels.insert(l->text().toStdString());
  for (const SettingsField& f : SettingsFields()) {
    // Fields with an empty label have no caption and are skipped.
    if (*f.label == '\0') continue;
    EXPECT_TRUE(labels.count(f.label)) << f.label;
    EXPECT_TRUE(d->Edit(f.name) || d->List(f.name)) << f.name;
  }
  std::int32_t listed = 0;
  // The OR of the flag groups of all rows must cover each flag mask, so every flag is reachable
  // from some list.
  for (const auto* rows : {&LeftPropertyRows(), &RightPropertyRows()})
    for (const PropertyRow& row : *rows) listed |= row.choice.group;
  for (const SettingsFlag& f : SettingsFlags()) EXPECT_TRUE(listed & f.mask) << f.name;
  for (const OptionField& f : CuttingOptionFields()) {
    EXPECT_TRUE(labels.count(f.label)) << f.label;
    EXPECT_TRUE(d->Edit(f.name) || d->List(f.name)) << f.name;
  }
  EXPECT_EQ(d->windowTitle(), "Cutter Properties");
}

TEST_F(PropertiesDialogTest, InInchesAndCentimetresEveryLabelFitsAndNothingOverlaps) {
  for (UnitSystem units : {UEnglish, UMetric}) {
    settings_.SetUnits(units);
    auto d = Dialog();
    // All rows at once, however small the screen (where they would scroll).
    d->resize(d->Rows()->widget()->sizeHint() + QSize(48, 96));
    for (const std::string& problem : LayoutProblems(*d)) ADD_FAILURE() << problem;
    SaveScreenshot(*d, units == UMetric ? "properties_dialog_centimetres" : "properties_dialog_inches");
  }
}
