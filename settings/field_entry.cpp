/*
 * Turns the numeric fields of the cutter settings record and the cutting options into edit text
 * and back. Lengths in plotter units go through the inch or centimetre conversion both ways, and
 * the job space also reads and shows "auto". Typed text is trimmed, parsed as a long double,
 * converted, nudged by 0.01 and truncated, and range-checked before anything is stored. On failure
 * the record or options are left unchanged.
 */
#include "settings/field_entry.h"

#include <cmath>
#include <string>

#include "settings/number_text.h"
#include "settings/settings_edit.h"
#include "settings/text_utils.h"

bool IsJobSpaceField(const SettingsField& field) {
  return field.offset == offsetof(CutterSettings, dmJobSpace);
}

std::string FieldEntryText(const CutterSettings& record, const SettingsField& field, UnitSystem units) {
  const std::int32_t value = GetFieldValue(record, field);
  // Any value from kJobspaceAuto upward shows as "auto", the same text ReadFieldEntry turns back
  // into kJobspaceAuto.
  if (IsJobSpaceField(field) && value >= kJobspaceAuto) return "auto";
  if (field.unit == FieldUnit::FuPlotterUnits)
    return PlotterUnitsIntegerToString(value, field.decimals, units);
  return std::to_string(value);
}

std::string ReadFieldEntry(CutterSettings& record, const SettingsField& field, const std::string& text,
                           UnitSystem units, std::string_view shownAs) {
  const std::string typed = TrimTrailing(text);
  // Only the job space gives meaning to empty text (0) and to a leading "a" (auto); for any other
  // field such text goes on to the number parser and fails there.
  if (IsJobSpaceField(field)) {
    if (typed.empty()) {
      SetFieldValue(record, field, 0);
      return "";
    }
    if (typed[0] == 'a' || typed[0] == 'A') {
      SetFieldValue(record, field, kJobspaceAuto);
      return "";
    }
  }
  long double value = StrToExt(typed);
  if (StrToExtFailed() || !std::isfinite(value))
    return std::string(shownAs) + " takes a number, not '" + text + "'";
  if (field.unit == FieldUnit::FuPlotterUnits) value = InchToPlotterUnitsExtended(units, value);
  // The 0.01 absorbs conversion error before truncating toward zero: 2.995 becomes 3.005 and then
  // 3, 2.5 becomes 2.51 and then 2, and -2.5 becomes -2.49 and then -2.
  value = std::trunc(value + 0.01L);
  // Checked before the conversion, which a value beyond 64 bits would break.
  const bool fits = value >= static_cast<long double>(FieldMinimum(field)) &&
                    value <= static_cast<long double>(FieldMaximum(field));
  // A value outside the field's limits is replaced by one just beyond the nearer limit, so the
  // range check below sees an out-of-range number without an overflowing cast.
  const std::int64_t whole = fits ? static_cast<std::int64_t>(value)
                                  : (value < 0 ? FieldMinimum(field) - 1 : FieldMaximum(field) + 1);
  const std::string problem = FieldRangeProblem(field, whole, text, shownAs);
  if (!problem.empty()) return problem;
  // Reached only when FieldRangeProblem found nothing, so the value is within the field's own
  // limits.
  SetFieldValue(record, field, static_cast<std::int32_t>(whole));
  return "";
}

std::string OptionEntryText(const CuttingOptions& options, const OptionField& field, UnitSystem units) {
  const std::int32_t value = GetOptionValue(options, field);
  if (field.unit == OptionUnit::OuPlotterUnits)
    return PlotterUnitsIntegerToString(value, field.decimals, units);
  if (field.unit == OptionUnit::OuChoice) return OptionChoiceName(field, value);
  return std::to_string(value);
}

std::string ReadOptionEntry(CuttingOptions& options, const OptionField& field, const std::string& text,
                            UnitSystem units, std::string_view shownAs) {
  const bool length = field.unit == OptionUnit::OuPlotterUnits;
  // A name the option knows is stored as its value straight away. A negative result means the text
  // names no choice and is read as a number instead.
  if (const std::int32_t named = OptionChoiceValue(field, TrimTrailing(text)); named >= 0) {
    SetOptionValue(options, field, named);
    return "";
  }
  long double value = StrToExt(TrimTrailing(text));
  if (StrToExtFailed() || !std::isfinite(value))
    return std::string(shownAs) + " takes a number, not '" + text + "'";
  if (length) value = InchToPlotterUnitsExtended(units, value);
  value = std::trunc(value + 0.01L);
  // The comparison is made in long double against the int32 bounds, so the cast when storing
  // cannot overflow.
  if (value < field.minimum || value > field.maximum) {
    const auto shown = [&](std::int32_t v) {
      // Bounds of a length are shown in the user's unit, so the message matches what the edit
      // displays.
      return length ? PlotterUnitsIntegerToString(v, field.decimals, units) : std::to_string(v);
    };
    return std::string(shownAs) + " must lie between " + shown(field.minimum) + " and " +
           shown(field.maximum) + ", not " + text;
  }
  SetOptionValue(options, field, static_cast<std::int32_t>(value));
  return "";
}
