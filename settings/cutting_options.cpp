#include "settings/cutting_options.h"

#include <array>

#include "settings/ini_file.h"
#include "settings/text_utils.h"

namespace {

using OU = TOptionUnit;

// Lengths in plotter units: 40 is 1 mm. A swivel arc above 180 degrees
// cannot happen, so the angle stops there. A curve tolerance above 1 mm
// is allowed but unusual.
constexpr std::array kOptions{
    TOptionField{"BladeOffset", "Blade Offset", OU::OU_PlotterUnits, 3, 0, 0, 4000, 0, 40,
                 &CuttingOptions::bladeOffset, nullptr},
    TOptionField{"BladeCornerAngle", "Blade Corner Angle", OU::OU_Degrees, 0, 30, 0, 180, 5, 90,
                 &CuttingOptions::bladeCornerAngle, nullptr},
    TOptionField{"InsideFirst", "Inside First", OU::OU_Switch, 0, 0, 0, 1, 0, 1, nullptr,
                 &CuttingOptions::insideFirst},
    // Delivery: what the text looks like on the wire and how the line is paced.
    TOptionField{"CompactCoordinates", "Compact Coordinates", OU::OU_Switch, 0, 0, 0, 1, 0, 1, nullptr,
                 &CuttingOptions::compactCoordinates},
    TOptionField{"SerialFlowControl", "Serial Flow Control", OU::OU_Choice, 0, 0, 0, 2, 0, 2,
                 &CuttingOptions::serialFlowControl, nullptr},
    TOptionField{"SerialChunkPause", "Serial Chunk Pause (ms)", OU::OU_Milliseconds, 0, 3000, 0, 600000, 100,
                 10000, &CuttingOptions::serialChunkPause, nullptr},
    TOptionField{"SerialStallTimeout", "Serial Stall Timeout (s)", OU::OU_Seconds, 0, 60, 1, 86400, 10, 600,
                 &CuttingOptions::serialStallTimeout, nullptr},
    TOptionField{"CurveTolerance", "Curve Tolerance", OU::OU_PlotterUnits, 3, 0, 0, 4000, 0, 40,
                 &CuttingOptions::curveTolerance, nullptr},
    TOptionField{"MediaWidth", "Media Width", OU::OU_PlotterUnits, 3, 0, 0, 400000, 0, 64000,
                 &CuttingOptions::mediaWidth, nullptr},
    TOptionField{"PanelOverlap", "Panel Overlap", OU::OU_PlotterUnits, 3, 400, 0, 400000, 0, 2000,
                 &CuttingOptions::panelOverlap, nullptr},
    TOptionField{"PanelMarks", "Panel Marks", OU::OU_Switch, 0, 1, 0, 1, 0, 1, nullptr,
                 &CuttingOptions::panelMarks},
};

}  // namespace

std::span<const TOptionField> CuttingOptionFields() {
  return kOptions;
}

std::span<const char* const> OptionChoices(const TOptionField& field) {
  if (field.unit == TOptionUnit::OU_Choice && field.intMember == &CuttingOptions::serialFlowControl)
    return kSerialFlowControlNames;
  return {};
}

std::int32_t OptionChoiceValue(const TOptionField& field, std::string_view name) {
  const std::string wanted = tolower(std::string(name));
  const std::span<const char* const> names = OptionChoices(field);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (wanted == names[i]) return static_cast<std::int32_t>(i);
  return -1;
}

std::string OptionChoiceName(const TOptionField& field, std::int32_t value) {
  const std::span<const char* const> names = OptionChoices(field);
  if (value >= 0 && static_cast<std::size_t>(value) < names.size())
    return names[static_cast<std::size_t>(value)];
  return std::to_string(value);
}

TSerialFlowControl SerialFlowControlOf(const CuttingOptions& options) {
  switch (options.serialFlowControl) {
    case 1:
      return TSerialFlowControl::SF_XonXoff;
    case 2:
      return TSerialFlowControl::SF_RtsCts;
    default:
      return TSerialFlowControl::SF_None;
  }
}

const TOptionField* FindCuttingOption(std::string_view name) {
  const std::string wanted = tolower(std::string(name));
  for (const TOptionField& f : kOptions)
    if (tolower(f.name) == wanted) return &f;
  return nullptr;
}

std::int32_t GetOptionValue(const CuttingOptions& options, const TOptionField& field) {
  return field.intMember ? options.*field.intMember : (options.*field.switchMember ? 1 : 0);
}

void SetOptionValue(CuttingOptions& options, const TOptionField& field, std::int32_t value) {
  if (field.intMember)
    options.*field.intMember = value;
  else
    options.*field.switchMember = value != 0;
}

std::string PanelOptionsProblem(const CuttingOptions& options) {
  if (options.mediaWidth <= 0 || options.panelOverlap < options.mediaWidth) return "";
  return "PanelOverlap must be less than MediaWidth: the panels would have no room on the media";
}

CuttingOptions LoadCuttingOptions(const TIniFile& ini) {
  CuttingOptions options;
  for (const TOptionField& f : kOptions) {
    std::int32_t value = ini.ReadInteger(CUTTING_SECTION, f.name, f.def);
    // A choice is stored by its name; its number is understood too.
    if (f.unit == TOptionUnit::OU_Choice) {
      const std::int32_t named = OptionChoiceValue(f, ini.ReadString(CUTTING_SECTION, f.name, ""));
      if (named >= 0) value = named;
    }
    SetOptionValue(options, f, value >= f.minimum && value <= f.maximum ? value : f.def);
  }
  return options;
}

namespace {

// A choice is stored by its name, every other option as its number.
void WriteOption(TIniFile& ini, const TOptionField& f, std::int32_t value) {
  if (f.unit == TOptionUnit::OU_Choice)
    ini.WriteString(CUTTING_SECTION, f.name, OptionChoiceName(f, value));
  else
    ini.WriteInteger(CUTTING_SECTION, f.name, value);
}

}  // namespace

void SaveCuttingOptions(TIniFile& ini, const CuttingOptions& options) {
  if (options == CuttingOptions{} && !ini.SectionExists(CUTTING_SECTION)) return;
  for (const TOptionField& f : kOptions) WriteOption(ini, f, GetOptionValue(options, f));
}

void SaveCuttingOptionChanges(TIniFile& ini, const CuttingOptions& options, const CuttingOptions& base) {
  if (options == CuttingOptions{} && !ini.SectionExists(CUTTING_SECTION)) return;
  for (const TOptionField& f : kOptions) {
    const std::int32_t value = GetOptionValue(options, f);
    if (value != GetOptionValue(base, f) || !ini.ValueExists(CUTTING_SECTION, f.name))
      WriteOption(ini, f, value);
  }
}
