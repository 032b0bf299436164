/*
 * Maps core colour words and geometry onto QPainter calls. BeginScene saves the painter state and
 * turns antialiasing off, each draw call builds its pen or brush from the stored colour scaled by
 * an opacity, and EndScene restores the saved state.
 */
#include "desktop/qt_draw_surface.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

QColor ToQColor(AlphaColor color) {
  // Bytes are read low to high as red, green, blue and alpha, so 0xFF0000FF is opaque red.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 24) & 0xFF));
}

namespace {

QColor WithOpacity(AlphaColor color, float opacity) {
  QColor c = ToQColor(color);
  // Opacity scales the colour's own alpha after clamping to 0..1, so 0.5 on an alpha of 0x80 gives
  // about 0x40.
  c.setAlphaF(c.alphaF() * std::clamp(opacity, 0.0f, 1.0f));
  return c;
}

}  // namespace

bool QtDrawSurface::BeginScene() {
  if (!painter_.isActive()) return false;
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  return true;
}

void QtDrawSurface::EndScene() {
  painter_.restore();
}

void QtDrawSurface::DrawLine(const PointF& from, const PointF& to, float opacity) {
  QPen pen(WithOpacity(stroke_, opacity));
  pen.setWidthF(1.0);
  painter_.setPen(pen);
  painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void QtDrawSurface::FillRect(const RectF& rect, float cornerRadius, float opacity) {
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(WithOpacity(fill_, opacity));
  const QRectF r(rect.left, rect.top, rect.Width(), rect.Height());
  if (cornerRadius > 0)
    painter_.drawRoundedRect(r, cornerRadius, cornerRadius);
  else
    painter_.drawRect(r);
  // Clearing the brush keeps later outline drawing from being filled.
  painter_.setBrush(Qt::NoBrush);
}
