/*
 * Paints the preview area: every paint event fills the whole rect with the preview background,
 * then hands the painter to the paint handler and the overlay.
 */
#include "desktop/preview_view.h"

#include <QPainter>

#include "desktop/qt_draw_surface.h"
#include "job/job_processor.h"

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName("Image1");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewView::SetPaintHandler(PaintHandler handler) {
  paint_ = std::move(handler);
  update();
}

void PreviewView::SetOverlayHandler(OverlayHandler handler) {
  overlay_ = std::move(handler);
  update();
}

void PreviewView::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(kPreviewBackground));
  // No paint handler means no overlay either.
  if (!paint_) return;
  QtDrawSurface surface(painter);
  paint_(surface);
  if (overlay_) overlay_(painter);
}
