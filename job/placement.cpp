#include "job/placement.h"

#include <stdexcept>
#include <vector>

#include "cutjob/cut_job_builder.h"

namespace {

constexpr long double kPointsPerInch = 72;

bool SamePoint(const ExtendedPoint& a, const ExtendedPoint& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

void Rotate(ExtendedPoint& p) {
  const long double oldX = p.x;
  p.x = p.y;
  p.y = -oldX;
}

CutJobBuilder& Placement::Builder() const {
  if (!builder_) throw std::logic_error("print pass without a cut-job builder");
  return *builder_;
}

ExtendedPathData& Placement::PreviewPath() {
  if (!previewPath) previewPath = std::make_unique<ExtendedPathData>();
  return *previewPath;
}

ExtendedPoint Placement::PrinterPoint(const ExtendedPoint& p) const {
  return {(p.x - minvalue.x) / kPointsPerInch * dpi, (p.y - minvalue.y) / kPointsPerInch * dpi};
}

ExtendedPoint Placement::PreviewPoint(const ExtendedPoint& p) const {
  return {(p.x - minValueR.x) * scale.x, (p.y - minValueR.y) * scale.y};
}

void Placement::MinMax(const ExtendedPoint& p, const ExtendedPoint& q) {
  if (minMaxState == TmmInit) {
    minvalue = maxValue = p;
    minValueR = maxValueR = q;
    minMaxState = TmmMinMax;
    return;
  }
  const auto widen = [](const ExtendedPoint& v, ExtendedPoint& lo, ExtendedPoint& hi) {
    if (v.x > hi.x) hi.x = v.x;
    if (v.x < lo.x) lo.x = v.x;
    if (v.y > hi.y) hi.y = v.y;
    if (v.y < lo.y) lo.y = v.y;
  };
  widen(p, minvalue, maxValue);
  widen(q, minValueR, maxValueR);
}

void Placement::Curve(const BezierPoints& points, std::uint32_t color) {
  ExtendedPathData& path = PreviewPath();
  path.MoveTo(points[0], color);
  path.CurveTo(points[1], points[2], points[3], color);
}

void Placement::ProcessPoint(const ExtendedPoint& anch, const ExtendedPoint& left, const ExtendedPoint& right,
                             const ExtendedPoint& prev, std::int32_t vnum, std::uint32_t color) {
  enum { KAnch, KLeft, KRight, KPrev };
  // The drawing program's y grows upwards; everything from here on grows downwards.
  BezierPoints unplaced{anch, left, right, prev};
  for (ExtendedPoint& p : unplaced) p.y = -p.y;

  // The placed view: mirror first, then the quarter turns (the origin corner
  // reaches the preview only through the rotation the settings derive from it).
  const bool mirrorX = placement_.mirrorX;
  const bool mirrorY = placement_.mirrorY;
  const int rotation = placement_.rotation;
  BezierPoints placed = unplaced;
  for (ExtendedPoint& p : placed) {
    if (mirrorX) p.x = -p.x;
    if (mirrorY) p.y = -p.y;
    if (rotation >= 90) Rotate(p);
    if (rotation >= 180) Rotate(p);
    if (rotation >= 270) Rotate(p);
  }

  if (minMaxState == TmmInit || minMaxState == TmmMinMax) {
    // Control points count as fully as anchors; a move contributes its anchor only.
    MinMax(unplaced[KAnch], placed[KAnch]);
    if (vnum != 0) {
      MinMax(unplaced[KLeft], placed[KLeft]);
      MinMax(unplaced[KRight], placed[KRight]);
      MinMax(unplaced[KPrev], placed[KPrev]);
    }
  }

  if (minMaxState == TmmDraw || minMaxState == TmmPrint) {
    const bool printing = minMaxState == TmmPrint;
    const bool previewing = !printing || previewWhilePrinting;
    ExtendedPathData& path = PreviewPath();
    if (printing) Builder().pencolor = color;

    if (vnum == 0) {
      if (printing) {
        const ExtendedPoint at = PrinterPoint(unplaced[KAnch]);
        Builder().MoveTo(at.x, at.y, color);
      }
      if (previewing) path.MoveTo(PreviewPoint(placed[KAnch]), color);
    } else {
      // Segment order: start, its outgoing control, the incoming control, end.
      bezparam = {unplaced[KPrev], unplaced[KRight], unplaced[KLeft], unplaced[KAnch]};
      bezparamr = {placed[KPrev], placed[KRight], placed[KLeft], placed[KAnch]};
      for (std::size_t i = 0; i < 4; ++i) {
        bezprint[i] = PrinterPoint(bezparam[i]);
        bezpoints[i] = PreviewPoint(bezparamr[i]);
      }
      const bool straight = SamePoint(bezparam[0], bezparam[1]) && SamePoint(bezparam[2], bezparam[3]);
      if (straight) {
        if (printing) Builder().LineTo(bezprint[3].x, bezprint[3].y, color);
        if (previewing) path.LineTo(bezpoints[3], color);
      } else {
        // A curve is a path piece of its own, ending with a move to its end
        // point; the builder joins pieces whose ends meet later.
        if (printing) {
          CutJobBuilder& b = Builder();
          b.PolyBezier(std::vector<ExtendedPoint>(bezprint.begin(), bezprint.end()), color);
          b.MoveTo(bezprint[3].x, bezprint[3].y, color);
        }
        if (previewing) {
          Curve(bezpoints, color);
          path.MoveTo(bezpoints[3], color);
        }
      }
    }
  }

  ++vectorCount;
}
