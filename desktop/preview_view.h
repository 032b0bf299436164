#pragma once
// The preview area (Image1): repaints on every paint event (resize, expose)
// through its paint handler, which draws the stored, finished preview on
// the core's drawing surface. While no handler is set it shows the
// background colour.

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "geometry/draw_surface.h"

class TPreviewView : public QWidget {
  Q_OBJECT
 public:
  using TPaintHandler = std::function<void(TDrawSurface&)>;

  explicit TPreviewView(QWidget* parent = nullptr);
  void SetPaintHandler(TPaintHandler handler);
  // While a job rebuilds the preview, paint events show the picture as it
  // was when Freeze was called; Thaw goes back to the paint handler.
  void Freeze();
  void Thaw();
  bool Frozen() const { return FFrozen; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPaintHandler FPaint;
  bool FFrozen = false;
  QPixmap FFrozenPicture;
};
