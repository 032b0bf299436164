/*
 * Builds the dialog's two row lists once, on first use, from the settings field, flag and option
 * tables. Field rows look up their entry by name, and choice rows gather the flags whose label
 * begins with the caption and a colon. Tool rows name the eight tools by number. A missing entry
 * throws logic_error while a list is being built.
 */
#include "desktop/properties_rows.h"

#include <stdexcept>
#include <string_view>

namespace {

using K = PropertyRowKind;

PropertyRow FieldRow(const char* name, K kind = K::PrField, const char* caption = nullptr) {
  const SettingsField* field = FindSettingsField(name);
  if (!field) throw std::logic_error(std::string("no settings field ") + name);
  // A given caption overrides the table's label, as for the pen rows.
  return {kind, caption ? caption : field->label, field, {}};
}

// The flags captioned "<caption>: <item>", after the item noneText that sets
// none of them and before bothText, which sets them all.
PropertyRow ChoiceRow(const char* caption, const char* noneText, const char* bothText = nullptr) {
  FlagChoice choice;
  // Item 0 sets no flag, so IndexOf's last fallback shows it.
  choice.items.push_back({noneText, 0});
  const std::string prefix = std::string(caption) + ": ";
  for (const SettingsFlag& flag : SettingsFlags()) {
    const std::string_view label = flag.label;
    if (!label.starts_with(prefix)) continue;
    choice.items.push_back({std::string(label.substr(prefix.size())), flag.mask});
    // Each flag found widens the group, so Apply clears all of them before setting one item's
    // bits.
    choice.group |= flag.mask;
  }
  if (choice.items.size() < 2) throw std::logic_error(std::string("no settings flags for ") + caption);
  // The both item's bits are the whole group, every flag at once.
  if (bothText) choice.items.push_back({bothText, choice.group});
  return {K::PrChoice, caption, nullptr, choice};
}

std::vector<PropertyRow> ToolRows(const char* prefix) {
  std::vector<PropertyRow> rows;
  // The prefix dmForce gives dmForce1 to dmForce8; each must exist in the field table.
  for (int tool = 1; tool <= 8; ++tool) rows.push_back(FieldRow((prefix + std::to_string(tool)).c_str()));
  return rows;
}

std::vector<PropertyRow> Concat(std::initializer_list<std::vector<PropertyRow>> parts) {
  std::vector<PropertyRow> rows;
  for (const auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// One row per cutting option, in the options' own order.
std::vector<PropertyRow> OptionRows() {
  std::vector<PropertyRow> rows;
  for (const OptionField& option : CuttingOptionFields())
    rows.push_back({K::PrOption, option.label, nullptr, {}, &option});
  return rows;
}

}  // namespace

std::size_t FlagChoice::IndexOf(std::int32_t flags) const {
  // Example: group 0b0110 with items None 0, A 0b0010, B 0b0100, Both 0b0110; flags 0b0111 keep
  // set 0b0110, which matches Both exactly.
  const std::int32_t set = flags & group;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].bits == set) return i;
  // Without an exact match, the first nonzero item whose bits are all set wins: with no Both item,
  // set 0b0110 shows A.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].bits != 0 && (items[i].bits & set) == items[i].bits) return i;
  return 0;
}

std::int32_t FlagChoice::Apply(std::int32_t flags, std::size_t index) const {
  // An index past the items clears the group like the none item: Apply(0b1111, 9) with group
  // 0b0110 gives 0b1001.
  return (flags & ~group) | (index < items.size() ? items[index].bits : 0);
}

const std::vector<PropertyRow>& LeftPropertyRows() {
  static const std::vector<PropertyRow> rows{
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
      FieldRow("dmForce2", K::PrPenForce, "Force Applied To Pen"),
      FieldRow("dmVelocity2", K::PrPenSpeed, "Speed Applied To Pen"),
      FieldRow("dmOvercut"),
  };
  return rows;
}

const std::vector<PropertyRow>& RightPropertyRows() {
  static const std::vector<PropertyRow> rows = Concat({
      {{K::PrUnits, "Units", nullptr, {}}, ChoiceRow("Send Force To Tool", "No")},
      ToolRows("dmForce"),
      {ChoiceRow("Send Speed To Tool", "No")},
      ToolRows("dmVelocity"),
      {FieldRow("dmUnrollVel"), FieldRow("dmUpVel"), ChoiceRow("Up Speed = Down Speed", "No")},
      OptionRows(),
  });
  return rows;
}

std::string UnitBeside(const PropertyRow& row, UnitSystem units) {
  const char* length = units == UMetric ? "cm" : "in";
  // Options show a length in the chosen unit or degrees; every other option kind shows nothing.
  if (row.kind == K::PrOption && row.option) {
    if (row.option->unit == OptionUnit::OuPlotterUnits) return length;
    if (row.option->unit == OptionUnit::OuDegrees) return "\u00b0";
    return "";
  }
  if (row.kind != K::PrField || !row.field) return "";
  if (row.field->unit == FieldUnit::FuPlotterUnits) return length;
  if (row.field->unit == FieldUnit::FuPercent) return "%";
  return "";
}
