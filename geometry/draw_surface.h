#pragma once
// The small drawing surface the core paints on. The desktop app implements it
// over its toolkit's canvas, the preview picture writer over SVG, tests over a
// recorder. Coordinates are 32-bit reals in the surface's own pixels.

#include <cstdint>

// Colour word: alpha in the top byte, then blue, green, and red in the lowest byte.
using AlphaColor = std::uint32_t;

// A point and a rectangle of 32-bit reals, as a canvas takes them.
struct PointF {
  float x = 0;
  float y = 0;
};

struct RectF {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

// Stroke and fill are always solid brushes of one colour.
class DrawSurface {
 public:
  virtual ~DrawSurface() = default;

  // Brackets one drawing pass; surfaces that buffer their output flush in
  // EndScene. BeginScene returns false when the surface cannot draw now.
  virtual bool BeginScene() { return true; }
  virtual void EndScene() {}

  virtual void SetStrokeColor(AlphaColor color) = 0;
  virtual void SetFillColor(AlphaColor color) = 0;

  // A straight line in the stroke colour; opacity 0..1 on top of the colour's alpha.
  virtual void DrawLine(const PointF& from, const PointF& to, float opacity) = 0;

  // Fills rect with the fill colour, corners rounded by cornerRadius.
  virtual void FillRect(const RectF& rect, float cornerRadius, float opacity) = 0;
};
