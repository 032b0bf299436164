#include "cutjob/cut_job_builder.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "cutjob/panels.h"

namespace {

// Reference colours of the nine pens, by pen number.
struct PenColor {
  int r, g, b;
};
constexpr PenColor kPenColors[] = {
    {0, 0, 0},      // 0 black
    {255, 0, 0},    // 1 red
    {0, 255, 0},    // 2 green
    {255, 255, 0},  // 3 yellow
    {0, 0, 255},    // 4 blue
    {255, 0, 255},  // 5 magenta
    {0, 255, 255},  // 6 cyan
    {128, 0, 255},  // 7 violet
    {255, 128, 0},  // 8 orange: no tool, never cut
};
constexpr std::uint8_t kSinglePen = 1;
constexpr std::uint8_t kUncutPen = 8;

// Cohen-Sutherland outcode of p against clip: 8 left, 4 right, 2 above
// (y < Top), 1 below (y > Bottom); 0 without a clip rectangle.
int Outcode(const ExtendedRect* clip, const ExtendedPoint& p) {
  if (!clip) return 0;
  int code = 0;
  if (p.x < clip->left)
    code = 8;
  else if (p.x > clip->right)
    code = 4;
  if (p.y < clip->top)
    code += 2;
  else if (p.y > clip->bottom)
    code += 1;
  return code;
}

// Where the segment from p1 to p2 crosses the border named by the first of
// the outcode bits 8, 4, 2, 1 set in o.
ExtendedPoint BorderCrossing(const ExtendedRect& clip, int o, const ExtendedPoint& p1,
                             const ExtendedPoint& p2) {
  const long double dx = p2.x - p1.x;
  const long double dy = p2.y - p1.y;
  ExtendedPoint c;
  if (o & (8 | 4)) {
    c.x = (o & 8) ? clip.left : clip.right;
    c.y = dx == 0 ? p1.y : p1.y + (c.x - p1.x) * dy / dx;
  } else {
    c.y = (o & 2) ? clip.top : clip.bottom;
    c.x = dy == 0 ? p1.x : p1.x + (c.y - p1.y) * dx / dy;
  }
  return c;
}

}  // namespace

CutJobBuilder::CutJobBuilder() : panels_(std::make_unique<PanelLayout>()) {}
CutJobBuilder::~CutJobBuilder() = default;

void CutJobBuilder::MoveTo(long double x, long double y, std::uint32_t color) {
  path.MoveTo({x, y}, color);
}

void CutJobBuilder::LineTo(long double x, long double y, std::uint32_t color) {
  path.LineTo({x, y}, color);
}

void CutJobBuilder::PolyBezier(const std::vector<ExtendedPoint>& points, std::uint32_t color) {
  if (points.size() < 4)
    throw std::invalid_argument("PolyBezier needs four points, got " + std::to_string(points.size()));
  path.MoveTo(points[0], color);
  path.CurveTo(points[1], points[2], points[3], color);
}

int CorrectIntensity(int v) {
  if (v > 100 && v < 150)
    v = v * 140 / 100;
  else if (v >= 150 && v < 250)
    v = v * 125 / 100;
  if (v <= 100) v = v < 60 ? v * 40 / 100 : v * 65 / 100;
  return v;
}

int CutJobBuilder::GetPenNumber(std::uint32_t alphaColor) {
  const int r = CorrectIntensity(static_cast<int>(alphaColor & 0xFF));
  const int g = CorrectIntensity(static_cast<int>((alphaColor >> 8) & 0xFF));
  const int b = CorrectIntensity(static_cast<int>((alphaColor >> 16) & 0xFF));
  int bestDistance = 3 * 256 * 256;
  int bestPen = -1;
  for (int pen = 0; pen < static_cast<int>(std::size(kPenColors)); ++pen) {
    const PenColor& ref = kPenColors[pen];
    const int d = (r - ref.r) * (r - ref.r) + (g - ref.g) * (g - ref.g) + (b - ref.b) * (b - ref.b);
    if (d < bestDistance) {
      bestDistance = d;
      bestPen = pen;
    }
  }
  return bestPen < 0 ? 0 : bestPen;
}

void CutJobBuilder::PolygonPenUp(const ExtendedPoint& pnt) {
  PolygonClipInit(pnt);
  if (PolygonClip(pnt) > 0) PolygonAdd(p2);
}

void CutJobBuilder::PolygonPenDown(const ExtendedPoint& pnt) {
  const int r = PolygonClip(pnt);
  if (r & 1) PolygonAdd(p1);  // the segment enters the clip rectangle here
  if (r > 0) {
    PolygonAddPoint(p2);
    if (c1 != 0) PolygonAdd(p2);  // pnt lies outside: leave the polygon at the exit point
  }
}

void CutJobBuilder::PolygonAdd(const ExtendedPoint& pnt) {
  if (!polygons.empty()) {
    const CutPath& lastPolygon = *polygons.back();
    if (!lastPolygon.points.empty() && lastPolygon.points.back().x == pnt.x &&
        lastPolygon.points.back().y == pnt.y && lastPolygon.color == curPenSelected)
      return;  // the sub-path continues the last polygon
  }
  if (glueAsDrawn_ && polygons.size() == gluedCount_ + 1) {
    // The last polygon is finished: glue it now rather than keep the piece.
    const std::size_t before = polygons.size();
    std::unique_ptr<CutPath> finished = std::move(polygons.back());
    polygons.pop_back();
    glue_.Add(polygons, std::move(finished));
    gluedCount_ = polygons.size();
    gluedAway_ += before - polygons.size();
  }
  auto polygon = std::make_unique<CutPath>();
  // Named by its place among all polygons drawn, glued ones included.
  polygon->name = "poly" + std::to_string(polygons.size() + gluedAway_);
  if (settings.HasFlag(DMF_MULTIPEN))
    polygon->color = curPenSelected;
  else
    polygon->color = curPenSelected == kUncutPen ? kUncutPen : kSinglePen;
  polygons.push_back(std::move(polygon));
  PolygonAddPoint(pnt);
}

void CutJobBuilder::PolygonAddPoint(const ExtendedPoint& pnt) {
  if (polygons.empty()) {
    messages.push_back("PolygonAddPoint called without any polygons");
    throw std::out_of_range("list index out of bounds: a path point came before any move point");
  }
  polygons.back()->points.push_back(pnt);
}

void CutJobBuilder::PolygonClipInit(const ExtendedPoint& pnt) {
  c1 = Outcode(prclclip, pnt);
  p1 = pnt;
  last = pnt;
}

int CutJobBuilder::PolygonClip(const ExtendedPoint& pnt) {
  p2 = pnt;
  p1 = last;
  last = pnt;
  int o2 = Outcode(prclclip, p2);
  const int o2AtStart = o2;
  int result = 2;
  // Each move puts an end on a border, so a finite segment needs at most four;
  // the bound keeps coordinates that are not numbers from looping forever.
  for (int moves = 0;; ++moves) {
    if (c1 == 0 && o2 == 0) {
      c1 = o2AtStart;
      return result;
    }
    if ((c1 & o2) != 0 || moves > 8) {
      c1 = o2AtStart;
      return 0;
    }
    // Only reached with a clip rectangle: without one both outcodes are 0.
    const int o = c1 != 0 ? c1 : o2;
    const ExtendedPoint crossing = BorderCrossing(*prclclip, o, p1, p2);
    if (o == c1) {
      p1 = crossing;
      c1 = Outcode(prclclip, p1);
    } else {
      p2 = crossing;
      o2 = Outcode(prclclip, p2);
    }
    result |= 1;
  }
}
