#pragma once
// The user's length units and their conversion to and from plotter units.

#include <string>

// The user's length unit.
enum TUnits { UEnglish, UMetric };

// Plotter units per inch and per centimetre.
inline constexpr int PlotterUnitsPerInch = 1016;
inline constexpr int PlotterUnitsPerCentimetre = 400;

// value inches (UEnglish) or centimetres (UMetric) in plotter units, rounded
// to the nearest whole unit (ties to even).
long double InchToPlotterUnitsExtended(TUnits units, long double value);
// plotterUnits in inches or centimetres, not rounded.
long double PlotterUnitsToInch(int plotterUnits, TUnits units);
// plotterUnits in the user's unit, as ExtToStr writes it with decimals.
std::string PlotterUnitsIntegerToString(int plotterUnits, int decimals, TUnits units);
// A length typed in the user's unit, in whole plotter units.
long double PlotterUnitsStringToExtended(const std::string& text, TUnits units);
