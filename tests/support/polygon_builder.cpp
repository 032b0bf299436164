/*
 * Builds CutPath objects for tests and copies lists of paths one element at a time.
 */
#include "support/polygon_builder.h"

#include <utility>

std::unique_ptr<CutPath> MakePath(const std::string& name, std::vector<ExtendedPoint> points,
                                  std::uint8_t color, bool closed) {
  auto p = std::make_unique<CutPath>();
  p->name = name;
  p->points = std::move(points);
  p->color = color;
  p->closed = closed;
  return p;
}

CutPaths CopyPolygons(const CutPaths& polygons) {
  CutPaths copy;
  copy.reserve(polygons.size());
  // Copy-constructs each CutPath into a new object, so the copy owns its paths apart from the
  // original.
  for (const auto& p : polygons) copy.push_back(std::make_unique<CutPath>(*p));
  return copy;
}
