#pragma once
// What a change of the settings did, in words a user reads after
// "settings set": one line per field, flag or option that changed, such as
// "dmOvercut: 0.25 mm → 0.5 mm", and warnings for values the properties dialog
// would not usually offer (they are stored all the same).

#include <string>
#include <vector>

#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/units.h"

// The parts of the settings a user changes by name.
struct EditableSettings {
  CutterSettings record{};
  CuttingOptions options;
  UnitSystem units = UEnglish;
};

// Applies NAME=VALUE assignments (record fields, flags, cutting options and
// "Units=in|cm|mm|0|1"), all or nothing. Returns the error texts.
std::vector<std::string> ApplyEditableAssignments(EditableSettings& settings,
                                                  const std::vector<std::string>& assignments);

// One line per changed item, in table order. Lengths are written in the units
// after the change: millimetres when metric, inches otherwise.
std::vector<std::string> DescribeSettingChanges(const EditableSettings& before,
                                                const EditableSettings& after);

// How a warning names a value: by the field's name and in plotter units (the
// command line), or by the dialog's caption with lengths in the units chosen.
enum class WarningNames { WnFieldNames, WnCaptions };

// Warnings for the changed values that lie outside the usual range
// (settings/field_ranges.h): "dmVelocity1 = 500 is outside the usual 1..100;
// stored anyway".
std::vector<std::string> UnusualValueWarnings(const EditableSettings& before, const EditableSettings& after,
                                              WarningNames names = WarningNames::WnFieldNames);
