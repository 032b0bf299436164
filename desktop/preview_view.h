#pragma once
// The preview area (Image1): repaints on every paint event (resize, expose)
// through its paint handler, which draws the stored, finished preview on
// the core's drawing surface at the area's current size. While no handler
// is set it shows the background colour.

#include <QWidget>
#include <functional>

class QPainter;

#include "geometry/draw_surface.h"

class PreviewView : public QWidget {
  Q_OBJECT
 public:
  using PaintHandler = std::function<void(DrawSurface&)>;
  // Draws over the preview with Qt's own painter (text, shading).
  using OverlayHandler = std::function<void(QPainter&)>;

  explicit PreviewView(QWidget* parent = nullptr);
  void SetPaintHandler(PaintHandler handler);
  void SetOverlayHandler(OverlayHandler handler);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PaintHandler paint_;
  OverlayHandler overlay_;
};
