#include "desktop/qt_draw_surface.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

QColor ToQColor(TAlphaColor color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 24) & 0xFF));
}

namespace {

QColor WithOpacity(TAlphaColor color, float opacity) {
  QColor c = ToQColor(color);
  c.setAlphaF(c.alphaF() * std::clamp(opacity, 0.0f, 1.0f));
  return c;
}

}  // namespace

bool TQtDrawSurface::BeginScene() {
  if (!painter_.isActive()) return false;
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  return true;
}

void TQtDrawSurface::EndScene() {
  painter_.restore();
}

void TQtDrawSurface::DrawLine(const TPointF& from, const TPointF& to, float opacity) {
  QPen pen(WithOpacity(stroke_, opacity));
  pen.setWidthF(1.0);
  painter_.setPen(pen);
  painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void TQtDrawSurface::FillRect(const TRectF& rect, float cornerRadius, float opacity) {
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(WithOpacity(fill_, opacity));
  const QRectF r(rect.Left, rect.Top, rect.Width(), rect.Height());
  if (cornerRadius > 0)
    painter_.drawRoundedRect(r, cornerRadius, cornerRadius);
  else
    painter_.drawRect(r);
  painter_.setBrush(Qt::NoBrush);
}
