#pragma once
// A drawing surface that records what is drawn and writes it as an SVG
// picture, which any browser or image viewer opens. Lines drawn end to end in
// one colour become one path element, so each contour of the artwork is one
// element of the picture.

#include <string>

#include "cli/picture_surface.h"

class SvgSurface : public PictureSurface {
 public:
  // A picture of width x height pixels.
  SvgSurface(float width, float height);

  void SetStrokeColor(AlphaColor color) override { stroke_ = color; }
  void SetFillColor(AlphaColor color) override { fill_ = color; }
  void DrawLine(const PointF& from, const PointF& to, float opacity) override;
  void FillRect(const RectF& rect, float cornerRadius, float opacity) override;

  // The whole SVG document drawn so far.
  std::string Document() const;
  // Replaces fileName by Document() (ReplaceFileContents: never half
  // written); throws std::runtime_error naming the file and the reason when
  // it cannot be written.
  void SaveToFile(const std::string& fileName) const override;

 private:
  float width_;
  float height_;
  AlphaColor stroke_ = 0xFF000000;
  AlphaColor fill_ = 0xFFFFFFFF;
  std::string body_;  // the finished elements, in drawing order
  // The contour being drawn: its path data, where it ends and its stroke.
  std::string contour_;
  PointF contourEnd_{};
  AlphaColor contourStroke_ = 0;
  float contourOpacity_ = 0;

  std::string FinishedContour() const;
  void FinishContour();
};
