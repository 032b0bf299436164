/*
 * Turns every primitive Qt's painter hands the engine into a QPainterPath and passes it through
 * Record, which keeps it in device coordinates with one colour when it is visibly stroked or
 * filled. Pictures are only counted, never outlined. The device reports a fixed page at 72 dpi, so
 * one device unit is one point, and owns the engine it returns to the painter.
 */
#include "job/svg/path_recorder.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QTextItem>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A colour with no alpha (fill-opacity 0, a transparent colour) paints nothing.
bool Paints(const QBrush& brush) {
  return brush.style() != Qt::NoBrush && !(brush.style() == Qt::SolidPattern && brush.color().alpha() == 0);
}

// Gradients and patterns have no one colour: they are cut with black.
std::uint32_t BrushColor(const QBrush& brush) {
  return brush.style() == Qt::SolidPattern ? brush.color().rgba() : 0xFF000000u;
}

}  // namespace

void PathRecordingEngine::Record(const QPainterPath& path) {
  const QPainter* p = painter();
  // opacity 0, on the shape or on a group around it, draws nothing.
  if (!p || path.isEmpty() || p->opacity() <= 0) return;
  const QPen pen = p->pen();
  const QBrush brush = p->brush();
  const bool stroked = pen.style() != Qt::NoPen && Paints(pen.brush());
  const bool filled = Paints(brush);
  if (!stroked && !filled) return;
  const QTransform transform = p->combinedTransform();
  // A stroked shape takes the pen's colour even when it is also filled; only a fill-only shape
  // takes the brush colour.
  const std::uint32_t color = stroked ? BrushColor(pen.brush()) : BrushColor(brush);

  // One shape can arrive twice, as fill and then stroke; matching the previous untransformed path
  // and transform merges the second pass into the last outline instead of adding a copy.
  if (!outlines.empty() && transform == lastTransform_ && path == lastPath_) {
    // The second pass over the same shape: the stroke colour wins.
    if (stroked && lastFilledOnly_) outlines.back().color = color;
    // After any stroked pass the flag stays false, so later passes leave the colour alone.
    lastFilledOnly_ = lastFilledOnly_ && !stroked;
    return;
  }
  lastPath_ = path;
  lastTransform_ = transform;
  lastFilledOnly_ = !stroked;
  // The path is mapped here once, so each outline is complete in device coordinates; lastPath_
  // keeps the unmapped path for the comparison above.
  outlines.push_back(RecordedOutline{transform.map(path), color});
}

void PathRecordingEngine::drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode) {
  if (pointCount <= 0) return;
  // Starts at the first point and joins the rest with lines; only PolylineMode leaves the path
  // open.
  QPainterPath path(points[0]);
  for (int i = 1; i < pointCount; ++i) path.lineTo(points[i]);
  if (mode != PolylineMode) path.closeSubpath();
  Record(path);
}

void PathRecordingEngine::drawPolygon(const QPoint* points, int pointCount, PolygonDrawMode mode) {
  // A negative count copies nothing, and the QPointF overload then returns at once.
  std::vector<QPointF> converted(points, points + std::max(pointCount, 0));
  drawPolygon(converted.data(), pointCount, mode);
}

void PathRecordingEngine::drawRects(const QRectF* rects, int rectCount) {
  for (int i = 0; i < rectCount; ++i) {
    QPainterPath path;
    path.addRect(rects[i]);
    Record(path);
  }
}

void PathRecordingEngine::drawRects(const QRect* rects, int rectCount) {
  for (int i = 0; i < rectCount; ++i) {
    const QRectF rect(rects[i]);
    drawRects(&rect, 1);
  }
}

void PathRecordingEngine::drawLines(const QLineF* lines, int lineCount) {
  for (int i = 0; i < lineCount; ++i) {
    QPainterPath path(lines[i].p1());
    path.lineTo(lines[i].p2());
    Record(path);
  }
}

void PathRecordingEngine::drawLines(const QLine* lines, int lineCount) {
  for (int i = 0; i < lineCount; ++i) {
    const QLineF line(lines[i]);
    drawLines(&line, 1);
  }
}

void PathRecordingEngine::drawEllipse(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  Record(path);
}

void PathRecordingEngine::drawTextItem(const QPointF& p, const QTextItem& textItem) {
  QPainterPath path;
  path.addText(p, textItem.font(), textItem.text());
  Record(path);
}

namespace {

// A device side of 1 to 1,000,000 points; anything else (NaN included) is 1.
int DeviceSide(double points) {
  // E.g. 10.2 gives 11, 0.5 gives 1 and 2e6 gives 1,000,000; NaN fails every comparison and ends
  // at 1.
  return points >= 1 && points <= 1.0e6 ? static_cast<int>(std::ceil(points))
         : points > 1.0e6               ? 1'000'000
                                        : 1;
}

}  // namespace

PathRecordingDevice::PathRecordingDevice(double widthPoints, double heightPoints)
    : width_(DeviceSide(widthPoints)), height_(DeviceSide(heightPoints)) {}

int PathRecordingDevice::metric(PaintDeviceMetric metric) const {
  constexpr double kMillimetresPerPoint = 25.4 / 72;
  switch (metric) {
    case PdmWidth:
      return width_;
    case PdmHeight:
      return height_;
    case PdmWidthMM:
      // E.g. a 595-point width is 595 × 25.4 / 72, about 209.9, rounded to 210 mm.
      return static_cast<int>(std::lround(width_ * kMillimetresPerPoint));
    case PdmHeightMM:
      return static_cast<int>(std::lround(height_ * kMillimetresPerPoint));
    case PdmNumColors:
      return INT_MAX;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 72;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(devicePixelRatioFScale());
    default:
      // Metrics not listed report 0.
      return 0;
  }
}
