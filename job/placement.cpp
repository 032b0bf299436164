#include "job/placement.h"

#include <stdexcept>
#include <vector>

#include "cutjob/cut_job_builder.h"

namespace {

constexpr long double kPointsPerInch = 72;

bool SamePoint(const TExtendedPoint& a, const TExtendedPoint& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

void Rotate(TExtendedPoint& p) {
  const long double oldX = p.x;
  p.x = p.y;
  p.y = -oldX;
}

CutJobBuilder& TPlacement::Builder() const {
  if (!builder_) throw std::logic_error("print pass without a cut-job builder");
  return *builder_;
}

TExtendedPathData& TPlacement::PreviewPath() {
  if (!Path) Path = std::make_unique<TExtendedPathData>();
  return *Path;
}

TExtendedPoint TPlacement::PrinterPoint(const TExtendedPoint& p) const {
  return {(p.x - Minvalue.x) / kPointsPerInch * FDPI, (p.y - Minvalue.y) / kPointsPerInch * FDPI};
}

TExtendedPoint TPlacement::PreviewPoint(const TExtendedPoint& p) const {
  return {(p.x - MinValueR.x) * Scale.x, (p.y - MinValueR.y) * Scale.y};
}

void TPlacement::MinMax(const TExtendedPoint& p, const TExtendedPoint& q) {
  if (MinMaxState == TMM_Init) {
    Minvalue = MaxValue = p;
    MinValueR = MaxValueR = q;
    MinMaxState = TMM_MinMax;
    return;
  }
  const auto widen = [](const TExtendedPoint& v, TExtendedPoint& lo, TExtendedPoint& hi) {
    if (v.x > hi.x) hi.x = v.x;
    if (v.x < lo.x) lo.x = v.x;
    if (v.y > hi.y) hi.y = v.y;
    if (v.y < lo.y) lo.y = v.y;
  };
  widen(p, Minvalue, MaxValue);
  widen(q, MinValueR, MaxValueR);
}

void TPlacement::curve(const TBezierPoints& points, std::uint32_t color) {
  TExtendedPathData& path = PreviewPath();
  path.MoveTo(points[0], color);
  path.CurveTo(points[1], points[2], points[3], color);
}

void TPlacement::ProcessPoint(const TExtendedPoint& anch, const TExtendedPoint& left,
                              const TExtendedPoint& right, const TExtendedPoint& prev, std::int32_t vnum,
                              std::uint32_t color) {
  enum { kAnch, kLeft, kRight, kPrev };
  // The drawing program's y grows upwards; everything from here on grows downwards.
  TBezierPoints unplaced{anch, left, right, prev};
  for (TExtendedPoint& p : unplaced) p.y = -p.y;

  // The placed view: mirror first, then the quarter turns (the origin corner
  // reaches the preview only through the rotation the settings derive from it).
  const bool mirrorX = placement_.mirrorX;
  const bool mirrorY = placement_.mirrorY;
  const int rotation = placement_.rotation;
  TBezierPoints placed = unplaced;
  for (TExtendedPoint& p : placed) {
    if (mirrorX) p.x = -p.x;
    if (mirrorY) p.y = -p.y;
    if (rotation >= 90) Rotate(p);
    if (rotation >= 180) Rotate(p);
    if (rotation >= 270) Rotate(p);
  }

  if (MinMaxState == TMM_Init || MinMaxState == TMM_MinMax) {
    // Control points count as fully as anchors; a move contributes its anchor only.
    MinMax(unplaced[kAnch], placed[kAnch]);
    if (vnum != 0) {
      MinMax(unplaced[kLeft], placed[kLeft]);
      MinMax(unplaced[kRight], placed[kRight]);
      MinMax(unplaced[kPrev], placed[kPrev]);
    }
  }

  if (MinMaxState == TMM_Draw || MinMaxState == TMM_Print) {
    const bool printing = MinMaxState == TMM_Print;
    const bool previewing = !printing || previewWhilePrinting;
    TExtendedPathData& path = PreviewPath();
    if (printing) Builder().pencolor = color;

    if (vnum == 0) {
      if (printing) {
        const TExtendedPoint at = PrinterPoint(unplaced[kAnch]);
        Builder().moveto(at.x, at.y, color);
      }
      if (previewing) path.MoveTo(PreviewPoint(placed[kAnch]), color);
    } else {
      // Segment order: start, its outgoing control, the incoming control, end.
      bezparam = {unplaced[kPrev], unplaced[kRight], unplaced[kLeft], unplaced[kAnch]};
      bezparamr = {placed[kPrev], placed[kRight], placed[kLeft], placed[kAnch]};
      for (std::size_t i = 0; i < 4; ++i) {
        bezprint[i] = PrinterPoint(bezparam[i]);
        bezpoints[i] = PreviewPoint(bezparamr[i]);
      }
      const bool straight = SamePoint(bezparam[0], bezparam[1]) && SamePoint(bezparam[2], bezparam[3]);
      if (straight) {
        if (printing) Builder().lineto(bezprint[3].x, bezprint[3].y, color);
        if (previewing) path.LineTo(bezpoints[3], color);
      } else {
        // A curve is a path piece of its own, ending with a move to its end
        // point; the builder joins pieces whose ends meet later.
        if (printing) {
          CutJobBuilder& b = Builder();
          b.PolyBezier(std::vector<TExtendedPoint>(bezprint.begin(), bezprint.end()), color);
          b.moveto(bezprint[3].x, bezprint[3].y, color);
        }
        if (previewing) {
          curve(bezpoints, color);
          path.MoveTo(bezpoints[3], color);
        }
      }
    }
  }

  ++FVectorCount;
}
