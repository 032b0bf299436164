#pragma once
// Plotter-unit conversions and text helpers: settings-file escaping, printable
// rendering of port traffic for the log, environment expansion, paths.

#include <string>

#include "app/path_utils.h"  // AddBackSlash, CreatePath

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

// Quotes text in single quotes, escaping NUL, quotes, backslash, LF, CR and tab.
std::string MySqlEscapeChars(const std::string& text);
// Inverse of MySqlEscapeChars.
std::string UnMySqlEscapeChars(const std::string& text);

// A byte from 32 to 126 as itself, any other as "#" + decimal code in double quotes.
std::string PrintableChar(char c);
// Run-length shortening for logs: a run of 4 or more equal bytes becomes
// " " + count + "*" + the byte.
std::string compress(const std::string& text);
// compress, then PrintableChar on every byte.
std::string PrintableString(const std::string& text);
// "A".."Z" to "a".."z"; every other byte unchanged.
std::string tolower(const std::string& text);

// Replaces every %NAME% by the value of the environment variable NAME (empty
// when unset). An unmatched "%" stays.
std::string ExpandEnvironmentVariables(const std::string& text);
