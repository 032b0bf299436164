/*
 * Parses an SVG length, a number with an optional absolute unit, into CSS pixels at 96 per inch;
 * unknown units, percentages and non-finite results give nullopt.
 */
#include "job/svg/svg_length.h"

#include <QRegularExpression>
#include <cmath>

std::optional<double> SvgLengthInPixels(QStringView text) {
  static const QRegularExpression kLength(
      R"(^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*([a-zA-Z%]*)\s*$)");
  const QRegularExpressionMatch match = kLength.match(text.toString());
  if (!match.hasMatch()) return std::nullopt;
  const QString unit = match.captured(2).toLower();
  double perUnit = 0;
  if (unit.isEmpty() || unit == "px")
    perUnit = 1;
  else if (unit == "pt")
    perUnit = 96.0 / 72;
  else if (unit == "pc")
    perUnit = 16;
  else if (unit == "in")
    perUnit = 96;
  else if (unit == "mm")
    perUnit = 96 / 25.4;
  else if (unit == "cm")
    perUnit = 96 / 2.54;
  else if (unit == "q")
    perUnit = 96 / 101.6;
  else
    return std::nullopt;
  // A huge but readable number such as 1e308in overflows to infinity here and so gives nullopt.
  const double value = match.captured(1).toDouble() * perUnit;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}
