#pragma once
// The user's length units and their conversion to and from plotter units.

#include <string>

// The user's length unit.
enum UnitSystem { UEnglish, UMetric };

// Plotter units per inch and per centimetre.
inline constexpr int kPlotterUnitsPerInch = 1016;
inline constexpr int kPlotterUnitsPerCentimetre = 400;

// value inches (UEnglish) or centimetres (UMetric) in plotter units, rounded
// to the nearest whole unit (ties to even).
long double InchToPlotterUnitsExtended(UnitSystem units, long double value);
// plotterUnits in inches or centimetres, not rounded.
long double PlotterUnitsToInch(int plotterUnits, UnitSystem units);
// plotterUnits in the user's unit, as ExtToStr writes it with decimals.
std::string PlotterUnitsIntegerToString(int plotterUnits, int decimals, UnitSystem units);
// A length typed in the user's unit, in whole plotter units.
long double PlotterUnitsStringToExtended(const std::string& text, UnitSystem units);
