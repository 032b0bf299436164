#include "desktop/preview_view.h"

#include <QPainter>

#include "desktop/qt_draw_surface.h"
#include "job/job_processor.h"

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName("Image1");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewView::SetPaintHandler(TPaintHandler handler) {
  FPaint = std::move(handler);
  update();
}

void TPreviewView::SetOverlayHandler(TOverlayHandler handler) {
  FOverlay = std::move(handler);
  update();
}

void TPreviewView::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(kPreviewBackground));
  if (!FPaint) return;
  TQtDrawSurface surface(painter);
  FPaint(surface);
  if (FOverlay) FOverlay(painter);
}
