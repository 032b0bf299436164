/*
 * Keeps one table of the cutting options and runs reading, writing, lookup and choice-name
 * conversion through it. Each entry holds the key, caption, unit, default, the two ranges and a
 * member pointer. Every value passes through GetOptionValue and SetOptionValue as an int32, with a
 * switch as 0 or 1, so loading and saving treat all fields alike. Loading replaces any value
 * outside minimum..maximum with the default instead of clamping it. Saving writes either every
 * option or only those changed from a base copy.
 */
#include "settings/cutting_options.h"

#include <array>

#include "settings/ini_file.h"
#include "settings/text_utils.h"

namespace {

using OU = OptionUnit;

// Lengths in plotter units: 40 is 1 mm. A swivel arc above 180 degrees
// cannot happen, so the angle stops there. A curve tolerance above 1 mm
// is allowed but unusual.
constexpr std::array kOptions{
    OptionField{"BladeOffset", "Blade Offset", OU::OuPlotterUnits, 3, 0, 0, 4000, 0, 40,
                &CuttingOptions::bladeOffset, nullptr},
    OptionField{"BladeCornerAngle", "Blade Corner Angle", OU::OuDegrees, 0, 30, 0, 180, 5, 90,
                &CuttingOptions::bladeCornerAngle, nullptr},
    OptionField{"InsideFirst", "Inside First", OU::OuSwitch, 0, 0, 0, 1, 0, 1, nullptr,
                &CuttingOptions::insideFirst},
    // Delivery: what the text looks like on the wire and how the line is paced.
    OptionField{"CompactCoordinates", "Compact Coordinates", OU::OuSwitch, 0, 0, 0, 1, 0, 1, nullptr,
                &CuttingOptions::compactCoordinates},
    OptionField{"SerialFlowControl", "Serial Flow Control", OU::OuChoice, 0, 0, 0, 2, 0, 2,
                &CuttingOptions::serialFlowControl, nullptr},
    OptionField{"SerialChunkPause", "Serial Chunk Pause (ms)", OU::OuMilliseconds, 0, 3000, 0, 600000, 100,
                10000, &CuttingOptions::serialChunkPause, nullptr},
    OptionField{"SerialStallTimeout", "Serial Stall Timeout (s)", OU::OuSeconds, 0, 60, 1, 86400, 10, 600,
                &CuttingOptions::serialStallTimeout, nullptr},
    OptionField{"CurveTolerance", "Curve Tolerance", OU::OuPlotterUnits, 3, 0, 0, 4000, 0, 40,
                &CuttingOptions::curveTolerance, nullptr},
    OptionField{"MediaWidth", "Media Width", OU::OuPlotterUnits, 3, 0, 0, 400000, 0, 64000,
                &CuttingOptions::mediaWidth, nullptr},
    OptionField{"PanelOverlap", "Panel Overlap", OU::OuPlotterUnits, 3, 400, 0, 400000, 0, 2000,
                &CuttingOptions::panelOverlap, nullptr},
    OptionField{"PanelMarks", "Panel Marks", OU::OuSwitch, 0, 1, 0, 1, 0, 1, nullptr,
                &CuttingOptions::panelMarks},
};

}  // namespace

std::span<const OptionField> CuttingOptionFields() {
  return kOptions;
}

// Only the SerialFlowControl field has names; any other field, including another choice field,
// gets an empty span.
std::span<const char* const> OptionChoices(const OptionField& field) {
  if (field.unit == OptionUnit::OuChoice && field.intMember == &CuttingOptions::serialFlowControl)
    return kSerialFlowControlNames;
  return {};
}

// The names are stored in lower case, so lowering the input first makes the match case-blind:
// "XonXoff" becomes "xonxoff" and gives 1.
std::int32_t OptionChoiceValue(const OptionField& field, std::string_view name) {
  const std::string wanted = ToLower(std::string(name));
  const std::span<const char* const> names = OptionChoices(field);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (wanted == names[i]) return static_cast<std::int32_t>(i);
  return -1;
}

// A value with no name is written as its number, so 1 gives "xonxoff" but 5 gives "5".
std::string OptionChoiceName(const OptionField& field, std::int32_t value) {
  const std::span<const char* const> names = OptionChoices(field);
  if (value >= 0 && static_cast<std::size_t>(value) < names.size())
    return names[static_cast<std::size_t>(value)];
  return std::to_string(value);
}

// Any stored number other than 1 or 2, including one outside the table's range, means no flow
// control.
SerialFlowControl SerialFlowControlOf(const CuttingOptions& options) {
  switch (options.serialFlowControl) {
    case 1:
      return SerialFlowControl::SfXonXoff;
    case 2:
      return SerialFlowControl::SfRtsCts;
    default:
      return SerialFlowControl::SfNone;
  }
}

const OptionField* FindCuttingOption(std::string_view name) {
  const std::string wanted = ToLower(std::string(name));
  for (const OptionField& f : kOptions)
    if (ToLower(f.name) == wanted) return &f;
  return nullptr;
}

std::int32_t GetOptionValue(const CuttingOptions& options, const OptionField& field) {
  return field.intMember ? options.*field.intMember : (options.*field.switchMember ? 1 : 0);
}

void SetOptionValue(CuttingOptions& options, const OptionField& field, std::int32_t value) {
  if (field.intMember)
    options.*field.intMember = value;
  else
    options.*field.switchMember = value != 0;
}

// Panelling off (width 0 or less) is never a problem. With width 64000 and overlap 400 the result
// is empty, but an overlap of 400 on a width of 400 is reported.
std::string PanelOptionsProblem(const CuttingOptions& options) {
  if (options.mediaWidth <= 0 || options.panelOverlap < options.mediaWidth) return "";
  return "PanelOverlap must be less than MediaWidth: the panels would have no room on the media";
}

CuttingOptions LoadCuttingOptions(const IniFile& ini) {
  CuttingOptions options;
  for (const OptionField& f : kOptions) {
    std::int32_t value = ini.ReadInteger(kCuttingSection, f.name, f.def);
    // A choice is stored by its name; its number is understood too.
    if (f.unit == OptionUnit::OuChoice) {
      // The name, when it matches, overrides the number. A stored "rtscts" gives 2, while a stored
      // "2" matches no name and keeps the number ReadInteger gave.
      const std::int32_t named = OptionChoiceValue(f, ini.ReadString(kCuttingSection, f.name, ""));
      if (named >= 0) value = named;
    }
    // An out-of-range value falls back to the default: a SerialChunkPause of 700000 exceeds 600000
    // and becomes 3000.
    SetOptionValue(options, f, value >= f.minimum && value <= f.maximum ? value : f.def);
  }
  return options;
}

namespace {

// A choice is stored by its name, every other option as its number.
void WriteOption(IniFile& ini, const OptionField& f, std::int32_t value) {
  if (f.unit == OptionUnit::OuChoice)
    ini.WriteString(kCuttingSection, f.name, OptionChoiceName(f, value));
  else
    ini.WriteInteger(kCuttingSection, f.name, value);
}

}  // namespace

void SaveCuttingOptions(IniFile& ini, const CuttingOptions& options) {
  // This keeps a file that never had the section free of it while every option sits at its
  // default. Once the section exists, or any option differs, every option is written.
  if (options == CuttingOptions{} && !ini.SectionExists(kCuttingSection)) return;
  for (const OptionField& f : kOptions) WriteOption(ini, f, GetOptionValue(options, f));
}

void SaveCuttingOptionChanges(IniFile& ini, const CuttingOptions& options, const CuttingOptions& base) {
  if (options == CuttingOptions{} && !ini.SectionExists(kCuttingSection)) return;
  for (const OptionField& f : kOptions) {
    const std::int32_t value = GetOptionValue(options, f);
    // An option unchanged since it was read keeps whatever the file now holds, possibly another
    // program's value. A key missing from the section is written even when unchanged.
    if (value != GetOptionValue(base, f) || !ini.ValueExists(kCuttingSection, f.name))
      WriteOption(ini, f, value);
  }
}
