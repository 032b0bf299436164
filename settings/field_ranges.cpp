#include "settings/field_ranges.h"

#include <algorithm>
#include <cstddef>

#include "settings/cutter_settings.h"

TFieldRanges FieldRanges(const TSettingsField& f) {
  TFieldRanges ranges{FieldMinimum(f), FieldMaximum(f), std::nullopt};
  const auto atLeast = [&](std::int64_t lowest) { ranges.lowest = std::max(ranges.lowest, lowest); };
  switch (f.unit) {
    case TFieldUnit::FU_Percent:
      atLeast(1);                         // no size at all below one percent
      ranges.usual = std::pair{1, 1000};  // the cut limits the scale to this
      break;
    case TFieldUnit::FU_Count:
      if (f.offset == offsetof(CutterSettings, dmCopies)) atLeast(1);  // no copy is no cut
      ranges.usual = std::pair{f.offset == offsetof(CutterSettings, dmUnrollCount) ? 0 : 1, 1000};
      break;
    case TFieldUnit::FU_Speed:
      ranges.usual = std::pair{1, 100};
      break;
    case TFieldUnit::FU_Force:
      ranges.usual = std::pair{1, 400};
      break;
    case TFieldUnit::FU_PlotterUnits:
      if (f.offset == offsetof(CutterSettings, dmJobSpace))
        ranges.usual = std::pair{0, JOBSPACE_AUTO};
      else
        ranges.usual = std::pair{0, 40000};  // up to a metre
      break;
    case TFieldUnit::FU_Number:
      ranges.usual = std::pair{0, 100};
      break;
    default:
      break;
  }
  return ranges;
}
