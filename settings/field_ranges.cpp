/*
 * Builds the workable and usual ranges of one settings field. It starts from the limits the
 * field's storage allows and adjusts them by unit: percent and the copy count raise the lowest
 * workable value, and most units set a usual range.
 */
#include "settings/field_ranges.h"

#include <algorithm>
#include <cstddef>

#include "settings/cutter_settings.h"

FieldRanges FieldRangesOf(const SettingsField& f) {
  // usual starts empty and stays so for units the switch does not list, meaning every workable
  // value is usual.
  FieldRanges ranges{FieldMinimum(f), FieldMaximum(f), std::nullopt};
  const auto atLeast = [&](std::int64_t lowest) { ranges.lowest = std::max(ranges.lowest, lowest); };
  switch (f.unit) {
    case FieldUnit::FuPercent:
      atLeast(1);                         // no size at all below one percent
      ranges.usual = std::pair{1, 1000};  // the cut limits the scale to this
      break;
    case FieldUnit::FuCount:
      if (f.offset == offsetof(CutterSettings, dmCopies)) atLeast(1);  // no copy is no cut
      // The unroll count may usually be 0; every other count usually starts at 1.
      ranges.usual = std::pair{f.offset == offsetof(CutterSettings, dmUnrollCount) ? 0 : 1, 1000};
      break;
    case FieldUnit::FuSpeed:
      ranges.usual = std::pair{1, 100};
      break;
    case FieldUnit::FuForce:
      ranges.usual = std::pair{1, 400};
      break;
    case FieldUnit::FuPlotterUnits:
      // The job space's usual range reaches up to kJobspaceAuto, so the automatic setting is not
      // treated as unusual.
      if (f.offset == offsetof(CutterSettings, dmJobSpace))
        ranges.usual = std::pair{0, kJobspaceAuto};
      else
        ranges.usual = std::pair{0, 40000};  // up to a metre
      break;
    case FieldUnit::FuNumber:
      ranges.usual = std::pair{0, 100};
      break;
    default:
      break;
  }
  return ranges;
}
