#pragma once
// The rows of the cutter properties dialog, in the order the dialog shows
// them. Each row names an entry of the settings field and flag tables, which
// give its caption, unit and decimals; a choice list collects the flags whose
// caption starts with its own ("Sort Method: Distance") and adds the item
// that sets none of them.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/cutting_options.h"
#include "settings/settings_fields.h"
#include "settings/units.h"

enum class PropertyRowKind {
  PrField,     // an edit for a numeric field (a list for the find-origin method)
  PrChoice,    // a list over a group of flags
  PrPenForce,  // an edit that mirrors tool 2's force edit
  PrPenSpeed,  // an edit that mirrors tool 2's speed edit
  PrUnits,     // the display units
  PrOption,    // a cutting option beside the record: an edit, a No/Yes list for a switch
};

struct ChoiceItem {
  std::string text;
  std::int32_t bits;  // the flags this item sets; 0 for "None"/"No"
};

// A list whose items set exclusive combinations of the flags in group.
struct FlagChoice {
  std::int32_t group = 0;
  std::vector<ChoiceItem> items;

  // The item that shows flags: the one whose bits are exactly the flags'
  // bits of the group; else the first whose bits are all set; else the first.
  std::size_t IndexOf(std::int32_t flags) const;
  // flags with the group's bits replaced by those of item index.
  std::int32_t Apply(std::int32_t flags, std::size_t index) const;
};

struct PropertyRow {
  PropertyRowKind kind;
  std::string caption;
  const SettingsField* field = nullptr;  // PR_Field, PR_PenForce, PR_PenSpeed
  FlagChoice choice;                     // PR_Choice
  const OptionField* option = nullptr;   // PR_Option
};

// The dialog's two columns, top to bottom.
const std::vector<PropertyRow>& LeftPropertyRows();
const std::vector<PropertyRow>& RightPropertyRows();

// The unit shown beside a row's edit: "in" or "cm" for a length (as units
// says), "%" for a percentage, "\u00b0" for an angle; empty for the rest.
std::string UnitBeside(const PropertyRow& row, UnitSystem units);

// The items of a switch option's list, in value order.
inline constexpr const char* kSwitchItems[] = {"No", "Yes"};

// The items of the units list, in UnitSystem order.
inline constexpr const char* kUnitsItems[] = {"Inches", "Centimeters"};
