#pragma once
// One polygon of a cut job: vertices in cutting order plus the tags the cut
// pipeline's stages read and write. Coordinates are plotter units.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/utils.h"

class CutPath {
 public:
  std::vector<ExtendedPoint> points;  // vertices in cutting order
  long double maxx = 0;               // largest x, filled by the stages that need it
  long double minx = 0;               // smallest x, filled likewise
  std::string name;                   // diagnostic name ("poly0", "poly1", ...)
  bool closed = false;                // closed loop whose last vertex repeats its first
  bool reverse = false;               // cut from the last vertex to the first
  std::uint8_t color = 0;             // pen number 0..8

  std::size_t Count() const { return points.size(); }
};

// The job's polygons, in creation order; each polygon owned by the list.
using CutPaths = std::vector<std::unique_ptr<CutPath>>;
