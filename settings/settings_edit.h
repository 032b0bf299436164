#pragma once
// Changing the cutter settings record by field and flag name, as a user types
// it ("dmOvercut=40", "DMF_SORTCLOSEST=1", "dmJobSpace=0.5in"). The command
// line's "settings set" and the properties dialog share these rules: the
// same parsing, the same range checks, the same exclusive flag groups.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/settings_fields.h"

// A length with a unit ("0.5in", "1.2cm", "0.25mm") in whole plotter units;
// false when text is not one.
bool ParseSettingLength(const std::string& text, std::int64_t& value);

// A numeric field's value: a whole number (decimal or 0x hex), a length with
// a unit for lengths, "auto" for the job space, an FO_ name for the
// find-origin method. The range is not checked here.
bool ParseSettingNumber(const SettingsField& field, const std::string& text, std::int64_t& value);

// Empty when value fits field's stored type; otherwise the error text, naming
// the field shownAs and quoting the text the value was read from.
std::string FieldRangeProblem(const SettingsField& field, std::int64_t value, const std::string& text,
                              std::string_view shownAs);

// Applies one NAME=VALUE to record: a flag takes 0 or 1 (setting one clears
// the rest of its group, as the dialog's radio groups do), a field takes a
// value in its type's range. Returns an error text, empty on success; record
// is unchanged on error.
std::string ApplySettingAssignment(CutterSettings& record, const std::string& assignment);
// The same, where the name may also be one of the cutting options beside the
// record ("BladeOffset=0.25mm", "BladeCornerAngle=30", "InsideFirst=1").
std::string ApplySettingAssignment(CutterSettings& record, CuttingOptions& options,
                                   const std::string& assignment);

// All or nothing: applies every assignment to record only when all of them
// are valid. Returns the error texts (empty on success).
std::vector<std::string> ApplySettingAssignments(CutterSettings& record,
                                                 const std::vector<std::string>& assignments);
std::vector<std::string> ApplySettingAssignments(CutterSettings& record, CuttingOptions& options,
                                                 const std::vector<std::string>& assignments);
