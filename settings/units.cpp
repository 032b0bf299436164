#include "settings/units.h"

#include "settings/number_text.h"

namespace {

long double PlotterUnitsPer(TUnits units) {
  return units == UMetric ? PlotterUnitsPerCentimetre : PlotterUnitsPerInch;
}

}  // namespace

long double InchToPlotterUnitsExtended(TUnits units, long double value) {
  return RoundToEven(value * PlotterUnitsPer(units));
}

long double PlotterUnitsToInch(int plotterUnits, TUnits units) {
  return plotterUnits / PlotterUnitsPer(units);
}

std::string PlotterUnitsIntegerToString(int plotterUnits, int decimals, TUnits units) {
  return ExtToStr(PlotterUnitsToInch(plotterUnits, units), decimals);
}

long double PlotterUnitsStringToExtended(const std::string& text, TUnits units) {
  return InchToPlotterUnitsExtended(units, StrToExt(text));
}
