/*
 * Applies "name=value" assignments to EditableSettings, describes what changed between two
 * settings, and warns about changed values outside their usual range. ApplyEditableAssignments
 * handles the units key itself, hands the other assignments to ApplySettingAssignments, then
 * checks the panel options, and commits only when no error arose. DescribeSettingChanges renders
 * each field both before and after through FieldText and OptionText, and lists only fields whose
 * texts differ.
 */
#include "settings/settings_change.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "settings/field_ranges.h"
#include "settings/number_text.h"
#include "settings/settings_edit.h"
#include "settings/settings_fields.h"
#include "settings/text_utils.h"

namespace {

constexpr const char* kArrow = " \u2192 ";

std::optional<UnitSystem> ParseUnits(const std::string& text) {
  // Matching ignores case; anything else, including an empty text, yields nullopt.
  const std::string t = ToLower(text);
  if (t == "0" || t == "in" || t == "inch" || t == "inches") return UEnglish;
  if (t == "1" || t == "cm" || t == "mm" || t == "metric" || t == "centimetres" || t == "centimeters")
    return UMetric;
  return std::nullopt;
}

std::string Length(std::int64_t plotterUnits, UnitSystem units) {
  // Metric lengths use 40 plotter units per mm: for example 1000 units gives "25 mm", because
  // ExtToStr trims the zero decimals.
  if (units == UMetric) return ExtToStr(static_cast<long double>(plotterUnits) / 40, 3) + " mm";
  return ExtToStr(static_cast<long double>(plotterUnits) / kPlotterUnitsPerInch, 4) + " in";
}

std::string FieldText(const SettingsField& f, const CutterSettings& r, UnitSystem units) {
  // The quotes make an empty text, or one differing only in spaces, visible.
  if (f.type == FieldType::FtText) return "\"" + GetFieldText(r, f) + "\"";
  const std::int32_t v = GetFieldValue(r, f);
  switch (f.unit) {
    case FieldUnit::FuPlotterUnits:
      // A job space at or above kJobspaceAuto is shown as "auto" rather than as a length.
      if (f.offset == offsetof(CutterSettings, dmJobSpace) && v >= kJobspaceAuto) return "auto";
      return Length(v, units);
    case FieldUnit::FuPercent:
      return std::to_string(v) + " %";
    case FieldUnit::FuEnum: {
      const char* name = FindOriginName(v);
      // Values with no origin name are shown as their number.
      return name ? name : std::to_string(v);
    }
    default:
      return std::to_string(v);
  }
}

std::string OptionText(const OptionField& f, const CuttingOptions& o, UnitSystem units) {
  const std::int32_t v = GetOptionValue(o, f);
  switch (f.unit) {
    case OptionUnit::OuPlotterUnits:
      return Length(v, units);
    case OptionUnit::OuDegrees:
      return std::to_string(v) + "\u00b0";
    case OptionUnit::OuMilliseconds:
      return std::to_string(v) + " ms";
    case OptionUnit::OuSeconds:
      return std::to_string(v) + " s";
    case OptionUnit::OuChoice:
      return OptionChoiceName(f, v);
    case OptionUnit::OuSwitch:
      break;
  }
  return std::to_string(v);
}

}  // namespace

std::vector<std::string> ApplyEditableAssignments(EditableSettings& settings,
                                                  const std::vector<std::string>& assignments) {
  // All work happens on a copy, so settings stay untouched unless every assignment and check
  // passes.
  EditableSettings edited = settings;
  std::vector<std::string> rest;
  std::vector<std::string> errors;
  for (const std::string& a : assignments) {
    const std::size_t eq = a.find('=');
    // Only "units" is matched here, in any case; every other assignment, including one without
    // "=", goes on unchanged for ApplySettingAssignments to handle or report.
    if (eq != std::string::npos && ToLower(a.substr(0, eq)) == "units") {
      if (const auto units = ParseUnits(a.substr(eq + 1)))
        edited.units = *units;
      else
        errors.push_back("Units takes in, cm or mm (or 0 and 1), not '" + a.substr(eq + 1) + "'");
    } else {
      rest.push_back(a);
    }
  }
  for (std::string& e : ApplySettingAssignments(edited.record, edited.options, rest))
    errors.push_back(std::move(e));
  // The panel options are checked only once everything else has applied cleanly, so the check sees
  // the final values.
  if (errors.empty())
    if (std::string problem = PanelOptionsProblem(edited.options); !problem.empty())
      errors.push_back(std::move(problem));
  if (errors.empty()) settings = edited;
  return errors;
}

std::vector<std::string> DescribeSettingChanges(const EditableSettings& before,
                                                const EditableSettings& after) {
  std::vector<std::string> lines;
  // Both sides are rendered in the new units, so a change of units alone does not list every
  // length; it gets its own line.
  const UnitSystem u = after.units;
  if (before.units != after.units)
    lines.push_back(std::string("Units: ") + (before.units == UMetric ? "centimetres" : "inches") + kArrow +
                    (after.units == UMetric ? "centimetres" : "inches"));
  for (const SettingsField& f : SettingsFields()) {
    if (f.unit == FieldUnit::FuFlags) continue;  // told flag by flag below
    const std::string was = FieldText(f, before.record, u);
    const std::string now = FieldText(f, after.record, u);
    // Fields are compared by their rendered text, so a change that renders to the same text is not
    // listed.
    if (was != now) lines.push_back(std::string(f.name) + ": " + was + kArrow + now);
  }
  for (const SettingsFlag& f : SettingsFlags()) {
    const bool was = before.record.HasFlag(f.mask);
    const bool now = after.record.HasFlag(f.mask);
    if (was != now)
      lines.push_back(std::string(f.name) + ": " + (was ? "1" : "0") + kArrow + (now ? "1" : "0"));
  }
  for (const OptionField& f : CuttingOptionFields()) {
    const std::string was = OptionText(f, before.options, u);
    const std::string now = OptionText(f, after.options, u);
    if (was != now) lines.push_back(std::string(f.name) + ": " + was + kArrow + now);
  }
  return lines;
}

std::vector<std::string> UnusualValueWarnings(const EditableSettings& before, const EditableSettings& after,
                                              WarningNames names) {
  std::vector<std::string> warnings;
  // Captions select the dialog label and lengths in the dialog's units; otherwise the field name
  // and raw plotter units are used.
  const bool captions = names == WarningNames::WnCaptions;
  // As typed in the dialog: lengths in its units; as typed on the command line: plotter units.
  const auto text = [&](std::int64_t v, bool length) {
    // Example: with metric units and captions, 400 is shown as "10 mm"; without captions it is
    // "400".
    return captions && length ? Length(v, after.units) : std::to_string(v);
  };
  const auto warn = [&](const char* name, const char* label, std::int64_t v, std::int64_t low,
                        std::int64_t high, bool length) {
    // The range is inclusive, so values equal to low or high do not warn.
    if (v < low || v > high)
      warnings.push_back(std::string(captions ? label : name) + " = " + text(v, length) +
                         " is outside the usual " + text(low, length) + ".." + text(high, length) +
                         "; stored anyway");
  };
  for (const SettingsField& f : SettingsFields()) {
    // Text and read-only fields are skipped, and unchanged values never warn, so an old unusual
    // value is not reported again.
    if (f.type == FieldType::FtText || f.readOnly) continue;
    const std::int32_t v = GetFieldValue(after.record, f);
    if (v == GetFieldValue(before.record, f)) continue;
    // Fields without a usual range never warn.
    if (const auto range = FieldRangesOf(f).usual)
      warn(f.name, f.label, v, range->first, range->second, f.unit == FieldUnit::FuPlotterUnits);
  }
  for (const OptionField& f : CuttingOptionFields()) {
    const std::int32_t v = GetOptionValue(after.options, f);
    if (v != GetOptionValue(before.options, f))
      warn(f.name, f.label, v, f.usualMinimum, f.usualMaximum, f.unit == OptionUnit::OuPlotterUnits);
  }
  return warnings;
}
