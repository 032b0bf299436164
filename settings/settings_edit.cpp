// Parsing, validation and group rules for changing the cutter settings record
// by name: shared by the command line's "settings set" and the properties dialog.

#include "settings/settings_edit.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "settings/field_ranges.h"
#include "settings/ini_file.h"
#include "settings/settings_fields.h"
#include "settings/units.h"

// A length given with a unit ("0.5in", "1.2cm", "0.25mm") in whole plotter units.
bool ParseSettingLength(const std::string& text, std::int64_t& value) {
  // At least one character must come before the two-letter unit: "mm" alone or "5" is not a
  // length, and the caller then tries other readings.
  if (text.size() <= 2 || !(text.ends_with("in") || text.ends_with("cm") || text.ends_with("mm")))
    return false;
  // Centimetres and millimetres both take the metric conversion; only "in" uses the English one.
  const UnitSystem units = text.ends_with("in") ? UEnglish : UMetric;
  const long double perUnit = text.ends_with("mm") ? 0.1L : 1;  // millimetres as tenths of a centimetre
  const std::string number = text.substr(0, text.size() - 2);
  // strtold sets errno on overflow but never clears it, so a stale value left by an earlier call
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long double v = std::strtold(number.c_str(), &end);
  // Rejects text with no digits, with anything after the number (in "0.5 in" the space is left
  // over), and infinity or NaN.
  if (errno != 0 || end == number.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  // For "0.25mm", perUnit is 0.1, so 0.025 is passed as centimetres to the metric conversion.
  const long double plotterUnits = InchToPlotterUnitsExtended(units, v * perUnit);
  if (std::fabs(plotterUnits) > 1e12L) return false;  // far outside every field; the range check reports it
  // The cast truncates toward zero, so 2.9 plotter units become 2 and -2.9 becomes -2.
  value = static_cast<std::int64_t>(plotterUnits);
  return true;
}

// A numeric field's value: a whole number (decimal or 0x hex), a length with
// a unit for lengths, "auto" for the job space, an FO_ name for the
// find-origin method.
bool ParseSettingNumber(const SettingsField& field, const std::string& text, std::int64_t& value) {
  std::int32_t parsed = 0;
  // Decimal or hex within 32 bits is read first; the forms below only apply when this fails.
  if (ParseIniInteger(text, parsed)) {
    value = parsed;
    return true;
  }
  // A whole number too large for 32 bits still reads as one, so the range
  // check can say what is wrong with it.
  const std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  const std::size_t digits = text.size() - start;
  // At most 18 plain decimal digits, so stoll cannot overflow int64 or throw. "5000000000" reads
  // as 5e9 and the range check then rejects it, while a lone "+" has no digits and falls through.
  if (digits > 0 && digits <= 18 && text.find_first_not_of("0123456789", start) == std::string::npos) {
    value = std::stoll(text);
    return true;
  }
  if (field.unit == FieldUnit::FuPlotterUnits && ParseSettingLength(text, value)) return true;
  // Only the job-space field takes this word, and only as "auto" or "Auto".
  if (field.offset == offsetof(CutterSettings, dmJobSpace) && (text == "auto" || text == "Auto")) {
    value = kJobspaceAuto;
    return true;
  }
  // FO_ names must match exactly, with case counting, and the matching index is the value.
  if (field.unit == FieldUnit::FuEnum) {
    for (int i = 0; i < kFoCount; ++i) {
      if (text == FindOriginName(i)) {
        value = i;
        return true;
      }
    }
  }
  return false;
}

std::string FieldRangeProblem(const SettingsField& field, std::int64_t value, const std::string& text,
                              std::string_view shownAs) {
  const FieldRanges ranges = FieldRangesOf(field);
  // Both bounds are inclusive, and an empty result means the value may be stored.
  if (value >= ranges.lowest && value <= ranges.highest) return "";
  return std::string(shownAs) + " must lie between " + std::to_string(ranges.lowest) + " and " +
         std::to_string(ranges.highest) + ", not " + text;
}

namespace {

// Tries the readings in order (a 32-bit integer, then a length for length options, then a choice
// name) and stores nothing unless one succeeds and the option's range allows it.
std::string ApplyOptionAssignment(CuttingOptions& options, const OptionField& field,
                                  const std::string& text) {
  std::int64_t value = 0;
  std::int32_t whole = 0;
  bool read = ParseIniInteger(text, whole);
  if (read) value = whole;
  if (!read && field.unit == OptionUnit::OuPlotterUnits) read = ParseSettingLength(text, value);
  if (!read && field.unit == OptionUnit::OuChoice) {
    value = OptionChoiceValue(field, text);
    // A negative result from OptionChoiceValue means the name is not one of the choices.
    read = value >= 0;
  }
  if (!read) {
    std::string kind;
    switch (field.unit) {
      case OptionUnit::OuPlotterUnits:
        kind = "a length such as 0.25mm (or plotter units)";
        break;
      case OptionUnit::OuDegrees:
        kind = "whole degrees";
        break;
      case OptionUnit::OuMilliseconds:
        kind = "whole milliseconds";
        break;
      case OptionUnit::OuSeconds:
        kind = "whole seconds";
        break;
      case OptionUnit::OuChoice:
        for (const char* name : OptionChoices(field)) kind += (kind.empty() ? "" : ", ") + std::string(name);
        break;
      case OptionUnit::OuSwitch:
        kind = "0 or 1";
        break;
    }
    return std::string(field.name) + " takes " + kind + ", not '" + text + "'";
  }
  // Inclusive bounds from the option's own entry; an out-of-range value leaves options untouched.
  if (value < field.minimum || value > field.maximum)
    return std::string(field.name) + " must lie between " + std::to_string(field.minimum) + " and " +
           std::to_string(field.maximum) + ", not " + text;
  SetOptionValue(options, field, static_cast<std::int32_t>(value));
  return "";
}

}  // namespace

// Option names are still accepted, but their values go into a local that is thrown away.
std::string ApplySettingAssignment(CutterSettings& record, const std::string& assignment) {
  CuttingOptions unused;
  return ApplySettingAssignment(record, unused, assignment);
}

std::string ApplySettingAssignment(CutterSettings& record, CuttingOptions& options,
                                   const std::string& assignment) {
  // Splits at the first '=', so "dmDeviceName=a=b" stores "a=b". "=5" is rejected because its name
  // is empty.
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) return "'" + assignment + "' is not NAME=VALUE";
  const std::string name = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);

  // Cutting options are looked up before flags and flags before record fields, so a name found in
  // an earlier table wins.
  if (const OptionField* option = FindCuttingOption(name))
    return ApplyOptionAssignment(options, *option, text);

  if (const SettingsFlag* flag = FindSettingsFlag(name)) {
    // "1" clears the flag's whole group and then sets its own bit, so DMF_SORTCLOSEST=1 drops any
    // other sort choice. "0" clears only the flag's own bit.
    if (text != "0" && text != "1") return std::string(flag->name) + " takes 0 or 1, not '" + text + "'";
    // The choices of one group exclude each other, as in the properties dialog.
    if (text == "1") record.Flags &= ~flag->group;
    record.SetFlag(flag->mask, text == "1");
    return "";
  }

  const SettingsField* field = FindSettingsField(name);
  if (!field) return "unknown setting '" + name + "'";
  // Checked before the value is parsed, so any value given for a read-only field gets this same
  // message.
  if (field->readOnly) return std::string(field->name) + " cannot be changed";

  if (field->type == FieldType::FtText) {
    // One byte is kept for the terminator, and text that is too long is rejected rather than cut
    // short.
    if (text.size() > FieldSize(*field) - 1)
      return std::string(field->name) + " holds at most " + std::to_string(FieldSize(*field) - 1) + " bytes";
    SetFieldText(record, *field, text);
    return "";
  }

  std::int64_t value = 0;
  // The error names what the field accepts, which depends on its unit.
  if (!ParseSettingNumber(*field, text, value)) {
    if (field->unit == FieldUnit::FuEnum)
      return std::string(field->name) + " takes 0.." + std::to_string(kFoCount - 1) +
             " or FO_NONE..FO_EDGEOFFSET, not '" + text + "'";
    const char* hint = field->unit == FieldUnit::FuPlotterUnits
                           ? " (plotter units, or a length such as 0.5in or 1.2cm)"
                           : "";
    return std::string(field->name) + " takes a whole number" + hint + ", not '" + text + "'";
  }
  const std::string problem = FieldRangeProblem(*field, value, text, field->name);
  if (!problem.empty()) return problem;
  SetFieldValue(record, *field, static_cast<std::int32_t>(value));
  return "";
}

std::vector<std::string> ApplySettingAssignments(CutterSettings& record,
                                                 const std::vector<std::string>& assignments) {
  CuttingOptions unused;
  return ApplySettingAssignments(record, unused, assignments);
}

std::vector<std::string> ApplySettingAssignments(CutterSettings& record, CuttingOptions& options,
                                                 const std::vector<std::string>& assignments) {
  // Works on copies and keeps going after a failure, so one call reports every bad assignment. A
  // later assignment to the same name overrides an earlier one, and the originals change only when
  // there are no errors.
  CutterSettings edited = record;
  CuttingOptions editedOptions = options;
  std::vector<std::string> errors;
  for (const std::string& a : assignments) {
    std::string e = ApplySettingAssignment(edited, editedOptions, a);
    if (!e.empty()) errors.push_back(std::move(e));
  }
  if (errors.empty()) {
    record = edited;
    options = editedOptions;
  }
  return errors;
}
