#pragma once
// The core's drawing surface over a QPainter: the preview is drawn through
// this on every paint event of the preview area.

#include <QColor>

#include "geometry/draw_surface.h"

class QPainter;

// Colour word (alpha in the top byte, red in the lowest) as a QColor.
QColor ToQColor(TAlphaColor color);

class TQtDrawSurface : public TDrawSurface {
 public:
  // Draws with painter, which the caller keeps alive and active.
  explicit TQtDrawSurface(QPainter& painter) : painter_(painter) {}

  bool BeginScene() override;
  void EndScene() override;
  void SetStrokeColor(TAlphaColor color) override { stroke_ = color; }
  void SetFillColor(TAlphaColor color) override { fill_ = color; }
  void DrawLine(const TPointF& from, const TPointF& to, float opacity) override;
  void FillRect(const TRectF& rect, float cornerRadius, float opacity) override;

 private:
  QPainter& painter_;
  TAlphaColor stroke_ = 0xFF000000;
  TAlphaColor fill_ = 0xFFFFFFFF;
};
