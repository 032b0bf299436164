#pragma once
// Polygons for tests of the cut pipeline's stages.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/polygon.h"

// A path through points with its name and pen, open unless closed.
std::unique_ptr<CutPath> MakePath(const std::string& name, std::vector<ExtendedPoint> points,
                                  std::uint8_t color = 1, bool closed = false);

// Deep copies, so that a stage can run more than once on the same job.
CutPaths CopyPolygons(const CutPaths& polygons);
