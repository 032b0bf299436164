#pragma once
// Extended-precision 2-D records and the number, time and small helpers that
// every other part of the program builds on.
//
// Number text always uses "." as the decimal separator, whatever the process
// locale: it feeds the cutter command stream, which is compared byte for byte.

#include <cstdint>
#include <string>

#include "settings/number_text.h"  // ExtToStr, StrToExt: number text for every layer

// A point in artwork or plotter coordinates.
struct ExtendedPoint {
  long double x = 0;
  long double y = 0;
};

// An axis-aligned rectangle. Top is kept as the smaller y, Bottom as the larger.
struct ExtendedRect {
  long double left = 0;
  long double top = 0;
  long double right = 0;
  long double bottom = 0;

  long double Width() const { return right - left; }
  long double Height() const { return bottom - top; }

  // The corners as points; the setters move one corner and keep the other.
  ExtendedPoint TopLeft() const { return {left, top}; }
  ExtendedPoint BottomRight() const { return {right, bottom}; }
  void SetTopLeft(const ExtendedPoint& p) {
    left = p.x;
    top = p.y;
  }
  void SetBottomRight(const ExtendedPoint& p) {
    right = p.x;
    bottom = p.y;
  }

  // Scales this rectangle to fit into bounds and centres it there. Returns the
  // ratio (rounded to single precision) the size was divided by; a ratio below
  // 1 leaves the size alone, and empty bounds give 1 and leave the rectangle.
  long double Fit(const ExtendedRect& bounds);
};

// A homogeneous 2-D vector in double precision; w is 1 for every vector the
// program builds.
struct ExtendedVector {
  double x = 0;
  double y = 0;
  double w = 0;

  // Component-wise difference of x and y, with w set to 1.
  ExtendedVector Subtract(const ExtendedVector& other) const;
  ExtendedVector operator-(const ExtendedVector& other) const { return Subtract(other); }
  double Norm() const { return x * x + y * y; }
  double Length() const;
};

// A point of two doubles, as the vertex file stores them.
struct DoublePoint {
  double x = 0;
  double y = 0;
};

ExtendedPoint MakeExtendedPoint(long double x, long double y);
// Widens a double-precision point.
ExtendedPoint MakeExtendedPoint(const DoublePoint& p);
ExtendedRect MakeExtendedRect(long double left, long double top, long double right, long double bottom);
// x and y of the point and w, each narrowed to double.
ExtendedVector MakeExtendedVector(const ExtendedPoint& p, long double w);

// Adds dx to Left and Right, dy to Top and Bottom. False (and nothing done)
// when rect is null.
bool OffsetExtendedRect(ExtendedRect* rect, float dx, float dy);
// Moves r so that it is centred in bounds (offsets rounded to whole units,
// ties to even) and returns the moved r.
ExtendedRect ExtendedRectCenter(ExtendedRect& r, const ExtendedRect& bounds);

// "(" + x + "," + y + ")", both as ExtToStr writes them.
std::string ExtToStr(const ExtendedPoint& p, int decimals);

// Colour word with red in the lowest byte.
std::uint32_t RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A monotonic high-resolution counter for time-stamping trace entries.
std::int64_t ReadCycleTime();
