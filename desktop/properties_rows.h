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

enum class TPropertyRowKind {
  PR_Field,     // an edit for a numeric field (a list for the find-origin method)
  PR_Choice,    // a list over a group of flags
  PR_PenForce,  // an edit that mirrors tool 2's force edit
  PR_PenSpeed,  // an edit that mirrors tool 2's speed edit
  PR_Units,     // the display units
  PR_Option,    // a cutting option beside the record: an edit, a No/Yes list for a switch
};

struct TChoiceItem {
  std::string text;
  std::int32_t bits;  // the flags this item sets; 0 for "None"/"No"
};

// A list whose items set exclusive combinations of the flags in group.
struct TFlagChoice {
  std::int32_t group = 0;
  std::vector<TChoiceItem> items;

  // The item that shows flags: the one whose bits are exactly the flags'
  // bits of the group; else the first whose bits are all set; else the first.
  std::size_t IndexOf(std::int32_t flags) const;
  // flags with the group's bits replaced by those of item index.
  std::int32_t Apply(std::int32_t flags, std::size_t index) const;
};

struct TPropertyRow {
  TPropertyRowKind kind;
  std::string caption;
  const TSettingsField* field = nullptr;  // PR_Field, PR_PenForce, PR_PenSpeed
  TFlagChoice choice;                     // PR_Choice
  const TOptionField* option = nullptr;   // PR_Option
};

// The dialog's two columns, top to bottom.
const std::vector<TPropertyRow>& LeftPropertyRows();
const std::vector<TPropertyRow>& RightPropertyRows();

// The unit shown beside a row's edit: "in" or "cm" for a length (as units
// says), "%" for a percentage, "\u00b0" for an angle; empty for the rest.
std::string UnitBeside(const TPropertyRow& row, TUnits units);

// The items of a switch option's list, in value order.
inline constexpr const char* kSwitchItems[] = {"No", "Yes"};

// The items of the units list, in TUnits order.
inline constexpr const char* kUnitsItems[] = {"Inches", "Centimeters"};
