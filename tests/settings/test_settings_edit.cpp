/*
 * Tests text assignments of the form name=value, applied to a cutter record and to the cutting
 * options. Values may be decimal, hexadecimal, lengths with a unit, or symbolic names, and setting
 * one flag clears the rest of its group. A batch is all or nothing: it returns one error per bad
 * assignment and changes nothing if any fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/settings_edit.h"

namespace {

// Starts from a zeroed record, then fills in each field's default.
CutterSettings Defaults() {
  CutterSettings record{};
  ApplyFieldDefaults(record);
  return record;
}

TEST(SettingsEdit, ParsesNumbersLengthsAndNames) {
  struct Case {
    const char* assignment;
    std::size_t offset;
    std::int32_t expected;
  } cases[] = {
      {"dmOvercut=40", offsetof(CutterSettings, dmOvercut), 40},
      {"dmovercut=0x20", offsetof(CutterSettings, dmOvercut), 32},
      {"dmOvercut=0.5in", offsetof(CutterSettings, dmOvercut), 508},
      {"dmOvercut=1cm", offsetof(CutterSettings, dmOvercut), 400},
      {"dmOvercut=0.25mm", offsetof(CutterSettings, dmOvercut), 10},
      {"dmJobSpace=auto", offsetof(CutterSettings, dmJobSpace), kJobspaceAuto},
      {"dmFindOrigin=FO_EDGEOFFSET", offsetof(CutterSettings, dmFindOrigin), FoEdgeoffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    CutterSettings record = Defaults();
    EXPECT_EQ(ApplySettingAssignment(record, c.assignment), "");
    std::int32_t value = 0;
    // Finds the assigned field by its offset, because the case names differ in case.
    for (const SettingsField& f : SettingsFields())
      if (f.offset == c.offset) value = GetFieldValue(record, f);
    EXPECT_EQ(value, c.expected);
  }
}

// DMF_SORTCLOSEST and DMF_SORTDISTANCE are in one group, so setting one clears the other. Setting
// a flag to 0 leaves no bit of DMF_SORTMASK set.
TEST(SettingsEdit, SettingAFlagClearsTheRestOfItsGroup) {
  CutterSettings record = Defaults();
  record.SetFlag(DMF_SORTDISTANCE, true);
  EXPECT_EQ(ApplySettingAssignment(record, "DMF_SORTCLOSEST=1"), "");
  EXPECT_TRUE(record.HasFlag(DMF_SORTCLOSEST));
  EXPECT_FALSE(record.HasFlag(DMF_SORTDISTANCE));
  EXPECT_EQ(ApplySettingAssignment(record, "DMF_SORTCLOSEST=0"), "");
  EXPECT_FALSE(record.HasFlag(DMF_SORTMASK));
}

TEST(SettingsEdit, RefusesBadAssignmentsAndChangesNothing) {
  const CutterSettings before = Defaults();
  CutterSettings record = before;
  // Six of the seven fail: a number out of range, an unknown name, dmSize, a flag value of 2, a
  // missing '=', and an unknown unit.
  const std::vector<std::string> errors =
      ApplySettingAssignments(record, {"dmOvercut=40", "dmScale=99999999999", "nosuch=1", "dmSize=5",
                                       "DMF_COMBINE=2", "dmOvercut", "dmOvercut=12ft"});
  EXPECT_EQ(errors.size(), 6u);
  // The valid first assignment is not applied either.
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "all or nothing";
  EXPECT_TRUE(ApplySettingAssignments(record, {"dmOvercut=40", "DMF_COMBINE=0"}).empty());
  EXPECT_EQ(record.dmOvercut, 40);
}

TEST(SettingsEdit, CuttingOptionsBesideTheRecord) {
  CutterSettings record = Defaults();
  const CutterSettings before = record;
  CuttingOptions options;
  // Option names match without regard to case, and BladeOffset takes lengths too: 0.25mm gives 10.
  EXPECT_TRUE(
      ApplySettingAssignments(record, options, {"BladeOffset=0.25mm", "bladecornerangle=45", "InsideFirst=1"})
          .empty());
  EXPECT_EQ(options.bladeOffset, 10);
  EXPECT_EQ(options.bladeCornerAngle, 45);
  EXPECT_TRUE(options.insideFirst);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);

  const CuttingOptions kept = options;
  // Four option values are bad, so neither the options nor the valid dmOvercut change.
  EXPECT_EQ(ApplySettingAssignments(record, options,
                                    {"BladeOffset=-1", "BladeCornerAngle=181", "InsideFirst=2",
                                     "BladeOffset=thin", "dmOvercut=40"})
                .size(),
            4u);
  EXPECT_EQ(options, kept) << "all or nothing";
  EXPECT_EQ(record.dmOvercut, before.dmOvercut);
}

TEST(SettingsEdit, DeliveryOptionsTakeNamesAndDurations) {
  CutterSettings record = Defaults();
  CuttingOptions options;
  EXPECT_TRUE(ApplySettingAssignments(record, options,
                                      {"CompactCoordinates=1", "SerialFlowControl=XonXoff",
                                       "SerialChunkPause=500", "SerialStallTimeout=5"})
                  .empty());
  EXPECT_TRUE(options.compactCoordinates);
  EXPECT_EQ(SerialFlowControlOf(options), SerialFlowControl::SfXonXoff);
  EXPECT_EQ(options.serialChunkPause, 500);
  EXPECT_EQ(options.serialStallTimeout, 5);
  // The flow control also takes its number; 2 means rtscts.
  EXPECT_TRUE(ApplySettingAssignments(record, options, {"SerialFlowControl=2"}).empty());
  EXPECT_EQ(SerialFlowControlOf(options), SerialFlowControl::SfRtsCts);

  const CuttingOptions kept = options;
  const std::vector<std::string> errors = ApplySettingAssignments(
      record, options,
      {"SerialFlowControl=fast", "SerialFlowControl=3", "SerialStallTimeout=0", "SerialChunkPause=-1"});
  ASSERT_EQ(errors.size(), 4u);
  // The error message lists the names it accepts and quotes the rejected value.
  EXPECT_EQ(errors[0], "SerialFlowControl takes none, xonxoff, rtscts, not 'fast'");
  EXPECT_EQ(options, kept);
}

}  // namespace
