#pragma once
// A drawing surface that records what is drawn and writes it as an SVG
// picture, which any browser or image viewer opens.

#include <string>

#include "geometry/draw_surface.h"

class TSvgSurface : public TDrawSurface {
 public:
  // A picture of width x height pixels.
  TSvgSurface(float width, float height);

  void SetStrokeColor(TAlphaColor color) override { stroke_ = color; }
  void SetFillColor(TAlphaColor color) override { fill_ = color; }
  void DrawLine(const TPointF& from, const TPointF& to, float opacity) override;
  void FillRect(const TRectF& rect, float cornerRadius, float opacity) override;

  // The whole SVG document drawn so far.
  std::string Document() const;
  // Replaces fileName by Document() (ReplaceFileContents: never half
  // written); throws std::runtime_error naming the file and the reason when
  // it cannot be written.
  void SaveToFile(const std::string& fileName) const;

 private:
  float width_;
  float height_;
  TAlphaColor stroke_ = 0xFF000000;
  TAlphaColor fill_ = 0xFFFFFFFF;
  std::string body_;  // the drawn elements, in drawing order
};
