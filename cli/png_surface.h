#pragma once
// The preview picture as PNG, painted with Qt's raster painter and written by
// its image writer.

#include <QImage>
#include <QPainter>
#include <memory>

#include "cli/picture_surface.h"

class TPngSurface : public TPictureSurface {
 public:
  TPngSurface(float width, float height);
  ~TPngSurface() override;

  void SetStrokeColor(TAlphaColor color) override { stroke_ = color; }
  void SetFillColor(TAlphaColor color) override { fill_ = color; }
  void DrawLine(const TPointF& from, const TPointF& to, float opacity) override;
  void FillRect(const TRectF& rect, float cornerRadius, float opacity) override;
  void SaveToFile(const std::string& fileName) const override;

 private:
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  TAlphaColor stroke_ = 0xFF000000;
  TAlphaColor fill_ = 0xFFFFFFFF;
};
