#pragma once
// The preview area (Image1): repaints on every paint event (resize, expose)
// through its paint handler, which draws the stored, finished preview on
// the core's drawing surface at the area's current size. While no handler
// is set it shows the background colour.

#include <QWidget>
#include <functional>

class QPainter;

#include "geometry/draw_surface.h"

class TPreviewView : public QWidget {
  Q_OBJECT
 public:
  using TPaintHandler = std::function<void(TDrawSurface&)>;
  // Draws over the preview with Qt's own painter (text, shading).
  using TOverlayHandler = std::function<void(QPainter&)>;

  explicit TPreviewView(QWidget* parent = nullptr);
  void SetPaintHandler(TPaintHandler handler);
  void SetOverlayHandler(TOverlayHandler handler);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPaintHandler FPaint;
  TOverlayHandler FOverlay;
};
