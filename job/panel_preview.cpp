#include "job/panel_preview.h"

#include <algorithm>
#include <utility>

namespace {

// Margins the preview keeps left of and above the artwork, in points.
constexpr long double kLeftMargin = 8;
constexpr long double kTopMargin = 5;

struct AxisStep {
  int x = 0, y = 0;
};

// A quarter turn as the cut's placement makes it: (x, y) to (-y, x).
AxisStep QuarterTurn(AxisStep v) {
  return {-v.y, v.x};
}

// The cut's direction of a preview direction. The preview places unplaced
// points u as R_p(M(u)) (R_p its quarter turns the other way, M the
// mirrors); the cut as Q^k(M(N(u))) with N the flip of y it makes first.
// Mirrors and the flip commute, so cut = Q^k N Q^p (preview).
AxisStep CutDirection(AxisStep v, int previewTurns, int cutTurns) {
  for (int i = 0; i < previewTurns; ++i) v = QuarterTurn(v);
  v.y = -v.y;
  for (int i = 0; i < cutTurns; ++i) v = QuarterTurn(v);
  return v;
}

int CutTurns(const CutterSettings& dev) {
  int turns = 0;
  if (dev.HasFlag(DMF_ROTATE90) || dev.HasFlag(DMF_ROTATE180) || dev.HasFlag(DMF_ROTATE270)) ++turns;
  if (dev.HasFlag(DMF_ROTATE180) || dev.HasFlag(DMF_ROTATE270)) ++turns;
  if (dev.HasFlag(DMF_ROTATE270)) ++turns;
  return turns;
}

}  // namespace

PanelPreview PanelPreviewFor(const PanelLayout& layout, const JobSettings& settings,
                             const PreviewGeometry& preview, const PreviewArea& area) {
  PanelPreview result;
  const long double artHeight = layout.artwork.Height();
  if (layout.Empty() || !preview.path || artHeight <= 0) return result;

  const int previewTurns = settings.placement.rotation / 90;
  const int cutTurns = CutTurns(settings.record);
  const AxisStep alongX = CutDirection({1, 0}, previewTurns, cutTurns);
  result.bandsAreColumns = alongX.y != 0;
  const int sign = result.bandsAreColumns ? alongX.y : CutDirection({0, 1}, previewTurns, cutTurns).y;

  const long double scale = preview.ScaleFor(area);
  const long double margin = result.bandsAreColumns ? kLeftMargin : kTopMargin;
  const long double span = result.bandsAreColumns ? preview.span.x : preview.span.y;
  const float origin = result.bandsAreColumns ? area.left : area.top;
  // A cut y as a pixel on the preview's axis: by its fraction of the artwork.
  const auto pixel = [&](long double y) {
    long double f = (y - layout.artwork.minY) / artHeight;
    if (sign < 0) f = 1 - f;
    return origin + static_cast<float>((margin + f * span) * scale);
  };
  const auto band = [&](long double lo, long double hi) {
    float a = pixel(lo), b = pixel(hi);
    if (a > b) std::swap(a, b);
    return result.bandsAreColumns ? RectF{a, area.top, b, area.top + area.height}
                                  : RectF{area.left, a, area.left + area.width, b};
  };
  const auto& panels = layout.panels;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    result.panels.push_back(band(panels[i].box.minY, panels[i].box.maxY));
    if (i > 0) result.overlaps.push_back(band(panels[i].box.minY, panels[i - 1].box.maxY));
  }
  return result;
}
