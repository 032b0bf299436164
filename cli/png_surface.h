#pragma once
// The preview picture as PNG, painted with Qt's raster painter and written by
// its image writer.

#include <QImage>
#include <QPainter>
#include <memory>

#include "cli/picture_surface.h"

class PngSurface : public PictureSurface {
 public:
  PngSurface(float width, float height);
  ~PngSurface() override;

  void SetStrokeColor(AlphaColor color) override { stroke_ = color; }
  void SetFillColor(AlphaColor color) override { fill_ = color; }
  void DrawLine(const PointF& from, const PointF& to, float opacity) override;
  void FillRect(const RectF& rect, float cornerRadius, float opacity) override;
  void SaveToFile(const std::string& fileName) const override;

 private:
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  AlphaColor stroke_ = 0xFF000000;
  AlphaColor fill_ = 0xFFFFFFFF;
};
