#include "cutjob/compact_coordinates.h"

#include <cmath>

#include "settings/number_text.h"

namespace {

struct UnitPoint {
  long double x, y;
  bool operator==(const UnitPoint&) const = default;
};

UnitPoint Rounded(const ExtendedPoint& p) {
  return {CompactCoordinate(p.x), CompactCoordinate(p.y)};
}

void AppendPair(std::string& line, long double x, long double y) {
  AppendExtToStr(line, x, 0);
  line += ',';
  AppendExtToStr(line, y, 0);
}

}  // namespace

long double CompactCoordinate(long double value) {
  return std::round(value);
}

std::string CompactPointsLine(const std::vector<ExtendedPoint>& points) {
  std::string line;
  if (points.empty()) return line;
  UnitPoint at = Rounded(points.front());
  line.reserve(12 + points.size() * 8);
  line += "PAPU";
  AppendPair(line, at.x, at.y);
  line += "PDPR";
  if (points.size() == 1) return line;

  std::size_t lastStep = std::string::npos;  // where the last relative step starts
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const UnitPoint next = Rounded(points[k]);
    if (next == at) continue;
    lastStep = line.size();
    AppendPair(line, next.x - at.x, next.y - at.y);
    line += ' ';
    at = next;
  }
  const UnitPoint end = Rounded(points.back());
  if (end == at) {
    // The absolute end would not move the pen: it takes the place of the last
    // step, or, when the whole path lies within one unit, the pen only goes down.
    if (lastStep == std::string::npos) return line;
    line.resize(lastStep);
  }
  line += "PA";
  AppendPair(line, end.x, end.y);
  line += ';';
  return line;
}
