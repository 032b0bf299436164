#include "desktop/properties_rows.h"

#include <stdexcept>
#include <string_view>

namespace {

using K = TPropertyRowKind;

TPropertyRow FieldRow(const char* name, K kind = K::PR_Field, const char* caption = nullptr) {
  const TSettingsField* field = FindSettingsField(name);
  if (!field) throw std::logic_error(std::string("no settings field ") + name);
  return {kind, caption ? caption : field->label, field, {}};
}

// The flags captioned "<caption>: <item>", after the item noneText that sets
// none of them and before bothText, which sets them all.
TPropertyRow ChoiceRow(const char* caption, const char* noneText, const char* bothText = nullptr) {
  TFlagChoice choice;
  choice.items.push_back({noneText, 0});
  const std::string prefix = std::string(caption) + ": ";
  for (const TSettingsFlag& flag : SettingsFlags()) {
    const std::string_view label = flag.label;
    if (!label.starts_with(prefix)) continue;
    choice.items.push_back({std::string(label.substr(prefix.size())), flag.mask});
    choice.group |= flag.mask;
  }
  if (choice.items.size() < 2) throw std::logic_error(std::string("no settings flags for ") + caption);
  if (bothText) choice.items.push_back({bothText, choice.group});
  return {K::PR_Choice, caption, nullptr, choice};
}

std::vector<TPropertyRow> ToolRows(const char* prefix) {
  std::vector<TPropertyRow> rows;
  for (int tool = 1; tool <= 8; ++tool) rows.push_back(FieldRow((prefix + std::to_string(tool)).c_str()));
  return rows;
}

std::vector<TPropertyRow> Concat(std::initializer_list<std::vector<TPropertyRow>> parts) {
  std::vector<TPropertyRow> rows;
  for (const auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// One row per cutting option, in the options' own order.
std::vector<TPropertyRow> OptionRows() {
  std::vector<TPropertyRow> rows;
  for (const TOptionField& option : CuttingOptionFields())
    rows.push_back({K::PR_Option, option.label, nullptr, {}, &option});
  return rows;
}

}  // namespace

std::size_t TFlagChoice::IndexOf(std::int32_t flags) const {
  const std::int32_t set = flags & group;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].bits == set) return i;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].bits != 0 && (items[i].bits & set) == items[i].bits) return i;
  return 0;
}

std::int32_t TFlagChoice::Apply(std::int32_t flags, std::size_t index) const {
  return (flags & ~group) | (index < items.size() ? items[index].bits : 0);
}

const std::vector<TPropertyRow>& LeftPropertyRows() {
  static const std::vector<TPropertyRow> rows{
      FieldRow("dmCopies"),
      FieldRow("dmScale"),
      FieldRow("dmStepCount"),
      FieldRow("dmFindOrigin"),
      FieldRow("dmEdgeOffset"),
      FieldRow("dmJobSpace"),
      ChoiceRow("Combine Polygons", "No"),
      FieldRow("dmSamePoint"),
      ChoiceRow("Loop Control", "None"),
      ChoiceRow("Mirror", "None", "Mirror x/y axes"),
      ChoiceRow("Rotate Image", "No Rotate"),
      ChoiceRow("Sort Method", "None"),
      FieldRow("dmTiled"),
      ChoiceRow("Multiple Pen Output", "No"),
      ChoiceRow("Weed Border", "No"),
      FieldRow("dmWeedSpace"),
      FieldRow("dmMinimumVector"),
      ChoiceRow("End Point", "End Of Job"),
      FieldRow("dmUnrollCount"),
      ChoiceRow("Rubber Mode", "No"),
      FieldRow("dmForce2", K::PR_PenForce, "Force Applied To Pen"),
      FieldRow("dmVelocity2", K::PR_PenSpeed, "Speed Applied To Pen"),
      FieldRow("dmOvercut"),
  };
  return rows;
}

const std::vector<TPropertyRow>& RightPropertyRows() {
  static const std::vector<TPropertyRow> rows = Concat({
      {{K::PR_Units, "Units", nullptr, {}}, ChoiceRow("Send Force To Tool", "No")},
      ToolRows("dmForce"),
      {ChoiceRow("Send Speed To Tool", "No")},
      ToolRows("dmVelocity"),
      {FieldRow("dmUnrollVel"), FieldRow("dmUpVel"), ChoiceRow("Up Speed = Down Speed", "No")},
      OptionRows(),
  });
  return rows;
}

std::string UnitBeside(const TPropertyRow& row, TUnits units) {
  const char* length = units == UMetric ? "cm" : "in";
  if (row.kind == K::PR_Option && row.option) {
    if (row.option->unit == TOptionUnit::OU_PlotterUnits) return length;
    if (row.option->unit == TOptionUnit::OU_Degrees) return "\u00b0";
    return "";
  }
  if (row.kind != K::PR_Field || !row.field) return "";
  if (row.field->unit == TFieldUnit::FU_PlotterUnits) return length;
  if (row.field->unit == TFieldUnit::FU_Percent) return "%";
  return "";
}
