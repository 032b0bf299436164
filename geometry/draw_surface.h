#pragma once
// The small drawing surface the core paints on. The desktop app implements it
// over its toolkit's canvas, the preview picture writer over SVG, tests over a
// recorder. Coordinates are 32-bit reals in the surface's own pixels.

#include <cstdint>

// Colour word: alpha in the top byte, then blue, green, and red in the lowest byte.
using TAlphaColor = std::uint32_t;

// A point and a rectangle of 32-bit reals, as a canvas takes them.
struct TPointF {
  float x = 0;
  float y = 0;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
};

// Stroke and fill are always solid brushes of one colour.
class TDrawSurface {
 public:
  virtual ~TDrawSurface() = default;

  // Brackets one drawing pass; surfaces that buffer their output flush in
  // EndScene. BeginScene returns false when the surface cannot draw now.
  virtual bool BeginScene() { return true; }
  virtual void EndScene() {}

  virtual void SetStrokeColor(TAlphaColor color) = 0;
  virtual void SetFillColor(TAlphaColor color) = 0;

  // A straight line in the stroke colour; opacity 0..1 on top of the colour's alpha.
  virtual void DrawLine(const TPointF& from, const TPointF& to, float opacity) = 0;

  // Fills rect with the fill colour, corners rounded by cornerRadius.
  virtual void FillRect(const TRectF& rect, float cornerRadius, float opacity) = 0;
};
