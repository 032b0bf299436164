#include "settings/cutting_options.h"

#include <array>

#include "settings/ini_file.h"
#include "settings/text_utils.h"

namespace {

using OU = TOptionUnit;

// Lengths in plotter units: 40 is 1 mm. A swivel arc above 180 degrees
// cannot happen, so the angle stops there.
constexpr std::array kOptions{
    TOptionField{"BladeOffset", "Blade Offset", OU::OU_PlotterUnits, 3, 0, 0, 4000, 0, 40,
                 &CuttingOptions::bladeOffset, nullptr},
    TOptionField{"BladeCornerAngle", "Blade Corner Angle", OU::OU_Degrees, 0, 30, 0, 180, 5, 90,
                 &CuttingOptions::bladeCornerAngle, nullptr},
    TOptionField{"InsideFirst", "Inside First", OU::OU_Switch, 0, 0, 0, 1, 0, 1, nullptr,
                 &CuttingOptions::insideFirst},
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
    const std::int32_t value = ini.ReadInteger(CUTTING_SECTION, f.name, f.def);
    SetOptionValue(options, f, value >= f.minimum && value <= f.maximum ? value : f.def);
  }
  return options;
}

void SaveCuttingOptions(TIniFile& ini, const CuttingOptions& options) {
  if (options == CuttingOptions{} && !ini.SectionExists(CUTTING_SECTION)) return;
  for (const TOptionField& f : kOptions)
    ini.WriteInteger(CUTTING_SECTION, f.name, GetOptionValue(options, f));
}
