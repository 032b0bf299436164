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

void SaveCuttingOptionChanges(TIniFile& ini, const CuttingOptions& options, const CuttingOptions& base) {
  if (options == CuttingOptions{} && !ini.SectionExists(CUTTING_SECTION)) return;
  for (const TOptionField& f : kOptions) {
    const std::int32_t value = GetOptionValue(options, f);
    if (value != GetOptionValue(base, f) || !ini.ValueExists(CUTTING_SECTION, f.name))
      ini.WriteInteger(CUTTING_SECTION, f.name, value);
  }
}
