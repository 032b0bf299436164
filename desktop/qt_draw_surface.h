#pragma once
// The core's drawing surface over a QPainter: the preview is drawn through
// this on every paint event of the preview area.

#include <QColor>

#include "geometry/draw_surface.h"

class QPainter;

// Colour word (alpha in the top byte, red in the lowest) as a QColor.
QColor ToQColor(AlphaColor color);

class QtDrawSurface : public DrawSurface {
 public:
  // Draws with painter, which the caller keeps alive and active.
  explicit QtDrawSurface(QPainter& painter) : painter_(painter) {}

  bool BeginScene() override;
  void EndScene() override;
  void SetStrokeColor(AlphaColor color) override { stroke_ = color; }
  void SetFillColor(AlphaColor color) override { fill_ = color; }
  void DrawLine(const PointF& from, const PointF& to, float opacity) override;
  void FillRect(const RectF& rect, float cornerRadius, float opacity) override;

 private:
  QPainter& painter_;
  AlphaColor stroke_ = 0xFF000000;
  AlphaColor fill_ = 0xFFFFFFFF;
};
