#pragma once
// A numeric field of the cutter settings record as the properties dialog
// shows it and reads it back: lengths in inches or centimetres, "auto" for
// an automatic job space, whole numbers for the rest.

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/settings_fields.h"
#include "settings/units.h"

// Whether field is the job space, the one field that also takes "auto".
bool IsJobSpaceField(const SettingsField& field);

// The text shown for field: a length divided by 1016 (inches) or 400
// (centimetres) with at most the field's decimals and no trailing zeros;
// "auto" for a job space of JOBSPACE_AUTO or more; otherwise the number.
std::string FieldEntryText(const CutterSettings& record, const SettingsField& field, UnitSystem units);

// The stored value for text typed into field's edit: the number ("." or ","
// as decimal separator; surrounding blanks ignored), for a length times 1016
// or 400 rounded to a whole unit, then 0.01 added and truncated toward zero,
// so a length shown with fewer decimals comes back as the nearest unit. The
// job space takes "" as 0 and any text beginning with "a" or "A" as auto.
// Stores the value and returns "" on success; otherwise returns the error
// text, naming the field shownAs, and leaves record alone: text that is not a
// number, a value outside what the field holds.
std::string ReadFieldEntry(CutterSettings& record, const SettingsField& field, const std::string& text,
                           UnitSystem units, std::string_view shownAs);

// A cutting option's number as the dialog shows it: a length in inches or
// centimetres with the field's decimals, otherwise the whole number.
std::string OptionEntryText(const CuttingOptions& options, const OptionField& field, UnitSystem units);
// The option's value for text typed into its edit, read like a field's; a
// value outside the option's range is refused with the range in the shown
// unit. "" on success, else the error text, leaving options alone.
std::string ReadOptionEntry(CuttingOptions& options, const OptionField& field, const std::string& text,
                            UnitSystem units, std::string_view shownAs);
