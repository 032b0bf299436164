#include "support/polygon_builder.h"

#include <utility>

std::unique_ptr<TPolygonList> MakePath(const std::string& name, std::vector<TExtendedPoint> points,
                                       std::uint8_t color, bool closed) {
  auto p = std::make_unique<TPolygonList>();
  p->FName = name;
  p->points = std::move(points);
  p->FColor = color;
  p->closed = closed;
  return p;
}

TPolygons CopyPolygons(const TPolygons& polygons) {
  TPolygons copy;
  copy.reserve(polygons.size());
  for (const auto& p : polygons) copy.push_back(std::make_unique<TPolygonList>(*p));
  return copy;
}
