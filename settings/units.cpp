/*
 * Converts lengths between the user's unit and plotter units at 1016 per inch or 400 per
 * centimetre, as chosen by PlotterUnitsPer. Both directions also pass through text with StrToExt
 * and ExtToStr.
 */
#include "settings/units.h"

#include "settings/number_text.h"

namespace {

long double PlotterUnitsPer(UnitSystem units) {
  return units == UMetric ? kPlotterUnitsPerCentimetre : kPlotterUnitsPerInch;
}

}  // namespace

long double InchToPlotterUnitsExtended(UnitSystem units, long double value) {
  // Example: 2.5 cm is 2.5 × 400 = 1000 units, and 0.5 inch is 508.
  return RoundToEven(value * PlotterUnitsPer(units));
}

long double PlotterUnitsToInch(int plotterUnits, UnitSystem units) {
  // For UMetric the result is in centimetres: 1016 units give 2.54.
  return plotterUnits / PlotterUnitsPer(units);
}

std::string PlotterUnitsIntegerToString(int plotterUnits, int decimals, UnitSystem units) {
  return ExtToStr(PlotterUnitsToInch(plotterUnits, units), decimals);
}

long double PlotterUnitsStringToExtended(const std::string& text, UnitSystem units) {
  return InchToPlotterUnitsExtended(units, StrToExt(text));
}
