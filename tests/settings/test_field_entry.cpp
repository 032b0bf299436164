// Numeric fields as the properties dialog shows them and reads them back:
// lengths in inches and centimetres, "auto", the +0.01 truncation, and text
// that is refused instead of stored.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/app_settings.h"
#include "settings/field_entry.h"
#include "settings/settings_fields.h"

namespace {

// Builds a record holding each field's default; every case below starts from it and changes one
// field.
CutterSettings Defaults() {
  CutterSettings record{};
  ApplyFieldDefaults(record);
  return record;
}

// Dereferences the lookup directly, so tests pass only names the field table holds.
const SettingsField& Field(const char* name) {
  return *FindSettingsField(name);
}

}  // namespace

// Stored lengths are in units of 1/1016 inch: the job space default 127 shows as 0.125 in, and as
// 127/1016 × 2.54 = 0.3175 cm cut to the field's three decimals, 0.317.
TEST(FieldEntry, DefaultsAreShownInTheUsersUnitWithTheFieldsDecimals) {
  const CutterSettings record = Defaults();
  struct Case {
    const char* field;
    UnitSystem units;
    const char* shown;
  };
  const Case cases[] = {
      {"dmWeedSpace", UEnglish, "0.1"}, {"dmWeedSpace", UMetric, "0.25"},  {"dmJobSpace", UEnglish, "0.125"},
      {"dmJobSpace", UMetric, "0.317"}, {"dmEdgeOffset", UEnglish, "0.5"}, {"dmTiled", UMetric, "20.32"},
      {"dmOvercut", UEnglish, "0"},     {"dmCopies", UMetric, "1"},        {"dmVelocity3", UEnglish, "66"},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldEntryText(record, Field(c.field), c.units), c.shown) << c.field;

  CutterSettings automatic = record;
  // A job space past the automatic marker is still expected to show as the word, not as a length.
  automatic.dmJobSpace = kJobspaceAuto + 5;
  EXPECT_EQ(FieldEntryText(automatic, Field("dmJobSpace"), UEnglish), "auto");
}

TEST(FieldEntry, ShownTextReadBackGivesTheNearestUnit) {
  // The weed distance is shown with two decimals, so 101 comes back as the
  // unit nearest to what was shown; the job space keeps its value.
  struct Case {
    const char* field;
    UnitSystem units;
    std::int32_t back;
  };
  const Case cases[] = {
      {"dmWeedSpace", UEnglish, 102}, {"dmWeedSpace", UMetric, 100},  {"dmJobSpace", UEnglish, 127},
      {"dmJobSpace", UMetric, 127},   {"dmEdgeOffset", UMetric, 508}, {"dmScale", UEnglish, 100},
  };
  for (const Case& c : cases) {
    CutterSettings record = Defaults();
    const SettingsField& f = Field(c.field);
    // Feeds the shown text straight back, so each case measures only the rounding lost by the
    // display: 0.1 in is 101.6 units and comes back as 102, and 0.25 cm is 100 units exactly.
    ASSERT_EQ(ReadFieldEntry(record, f, FieldEntryText(record, f, c.units), c.units, f.label), "") << c.field;
    EXPECT_EQ(GetFieldValue(record, f), c.back) << c.field << (c.units == UMetric ? " cm" : " in");
  }
}

// Typed lengths are converted to units, 0.01 is added and the result is truncated toward zero:
// "-0.5" in gives -508 + 0.01 = -507.99, stored as -507, while " 1 " in gives 1016.
TEST(FieldEntry, TypedTextIsStoredByTheDialogsRules) {
  struct Case {
    const char* field;
    const char* text;
    UnitSystem units;
    std::int32_t stored;
  };
  // Both "Auto" and the single letter "a" select automatic job space, and empty text stores zero
  // rather than being refused.
  const Case cases[] = {
      {"dmJobSpace", "Auto", UEnglish, kJobspaceAuto},
      {"dmJobSpace", "a", UMetric, kJobspaceAuto},
      {"dmJobSpace", "", UEnglish, 0},
      {"dmOvercut", "-0.5", UEnglish, -507},  // one unit toward zero
      {"dmOvercut", "0,25", UMetric, 100},    // comma as decimal separator
      {"dmOvercut", " 1 ", UEnglish, 1016},
      {"dmCopies", "2.9", UEnglish, 2},     // plain numbers are truncated
      {"dmForce8", "12.999", UMetric, 13},  // ... after the 0.01 is added
      {"dmCopies", "32767", UEnglish, 32767},
  };
  for (const Case& c : cases) {
    CutterSettings record = Defaults();
    EXPECT_EQ(ReadFieldEntry(record, Field(c.field), c.text, c.units, "X"), "") << c.field << " " << c.text;
    EXPECT_EQ(GetFieldValue(record, Field(c.field)), c.stored) << c.field << " '" << c.text << "'";
  }
}

// Errors come back as the text to show, built from the label passed in, the field's allowed range
// and the text as typed; an empty string means the entry was stored.
TEST(FieldEntry, TextThatIsNoNumberOrDoesNotFitIsRefusedAndTheRecordKept) {
  struct Case {
    const char* field;
    const char* text;
    const char* error;
  };
  // 3000000 in is over three thousand million units, past the 32-bit range, and 1e400 does not fit
  // a double, so both fail the range test instead of the number test.
  const Case cases[] = {
      {"dmCopies", "abc", "Copy Count takes a number, not 'abc'"},
      {"dmOvercut", "1x", "Overcut takes a number, not '1x'"},
      {"dmCopies", "70000", "Copy Count must lie between 1 and 32767, not 70000"},
      {"dmScale", "-40000", "Scaling must lie between 1 and 32767, not -40000"},
      {"dmOvercut", "3000000", "Overcut must lie between -2147483648 and 2147483647, not 3000000"},
      {"dmOvercut", "1e30", "Overcut must lie between -2147483648 and 2147483647, not 1e30"},
      {"dmJobSpace", "1e400",
       "Space Between Jobs or auto must lie between -2147483648 and 2147483647, not 1e400"},
  };
  for (const Case& c : cases) {
    CutterSettings record = Defaults();
    const CutterSettings before = record;
    const SettingsField& f = Field(c.field);
    EXPECT_EQ(ReadFieldEntry(record, f, c.text, UEnglish, f.label), c.error);
    // Compares raw bytes, so a refused entry is shown to leave every field unchanged, not only the
    // edited one.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.text;
  }
}
