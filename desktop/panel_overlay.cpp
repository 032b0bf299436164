/*
 * Paints a job's panels over the preview in three passes: shaded overlap strips first, then dashed
 * panel outlines, then bold panel numbers. The painter's state is saved and restored, so the
 * preview's own drawing settings are untouched.
 */
#include "desktop/panel_overlay.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include "job/panel_preview.h"

namespace {

QRectF ToQRect(const RectF& r) {
  return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

}  // namespace

void PaintPanelOverlay(QPainter& painter, const PanelPreview& panels) {
  if (panels.panels.empty()) return;
  painter.save();
  const QColor edge(0xD0, 0x30, 0x30);
  for (const RectF& strip : panels.overlaps) painter.fillRect(ToQRect(strip), QColor(0xD0, 0x30, 0x30, 0x38));
  painter.setPen(QPen(edge, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  // A half-pixel inset puts the one-pixel dashed line inside the band instead of across its edge.
  for (const RectF& band : panels.panels) painter.drawRect(ToQRect(band).adjusted(0.5, 0.5, -0.5, -0.5));
  QFont font = painter.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.4);
  painter.setFont(font);
  painter.setPen(edge);
  for (std::size_t i = 0; i < panels.panels.size(); ++i) {
    const QRectF band = ToQRect(panels.panels[i]);
    // In the band's middle, clear of the overlaps at its ends.
    QRectF label(band.center() - QPointF(20, 12), QSizeF(40, 24));
    // Column labels sit near the top, centred across; row labels sit near the left, centred
    // vertically.
    if (panels.bandsAreColumns)
      label.moveTop(band.top() + 4);
    else
      label.moveLeft(band.left() + 4);
    // Numbers start at 1, matching the panel numbers offered in the Panel choice.
    painter.drawText(label, Qt::AlignCenter, QString::number(i + 1));
  }
  painter.restore();
}
