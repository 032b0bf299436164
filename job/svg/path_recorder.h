#pragma once
// A paint device that keeps every shape drawn on it as an outline in device
// coordinates, with the colour a cutter would cut it in, instead of pixels.
// Qt's SVG renderer draws into it; the outlines become vertex records.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <vector>

struct RecordedOutline {
  QPainterPath path;        // in device coordinates (the painter's combined transform applied)
  std::uint32_t color = 0;  // 0xAARRGGBB as QColor::rgba() gives it: the stroke, else the fill
};

class PathRecordingEngine final : public QPaintEngine {
 public:
  // Every feature is declared: without them QPainter would rasterise shapes
  // into images first and nothing would reach drawPath.
  PathRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawPath(const QPainterPath& path) override { Record(path); }
  void drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode) override;
  void drawPolygon(const QPoint* points, int pointCount, PolygonDrawMode mode) override;
  void drawRects(const QRectF* rects, int rectCount) override;
  void drawRects(const QRect* rects, int rectCount) override;
  void drawLines(const QLineF* lines, int lineCount) override;
  void drawLines(const QLine* lines, int lineCount) override;
  void drawEllipse(const QRectF& rect) override;
  void drawEllipse(const QRect& rect) override { drawEllipse(QRectF(rect)); }
  void drawTextItem(const QPointF& p, const QTextItem& textItem) override;
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++images; }
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++images; }
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { ++images; }

  std::vector<RecordedOutline> outlines;
  int images = 0;  // pictures drawn (not cut)

 private:
  // Keeps path with the painter's current transform, pen and brush. A path
  // drawn neither stroked nor filled is left out; the fill and the stroke
  // pass of one shape (same path, same transform) make one outline.
  void Record(const QPainterPath& path);

  QPainterPath lastPath_;
  QTransform lastTransform_;
  bool lastFilledOnly_ = false;
};

// The device: answers every metric for a page of the given size in points
// at 72 dots per inch, so one device unit is one point.
class PathRecordingDevice final : public QPaintDevice {
 public:
  PathRecordingDevice(double widthPoints, double heightPoints);
  QPaintEngine* paintEngine() const override { return engine_.get(); }
  PathRecordingEngine& Engine() { return *engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  std::unique_ptr<PathRecordingEngine> engine_ = std::make_unique<PathRecordingEngine>();
  int width_;
  int height_;
};
