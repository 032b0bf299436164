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
struct TExtendedPoint {
  long double x = 0;
  long double y = 0;
};

// An axis-aligned rectangle. Top is kept as the smaller y, Bottom as the larger.
struct TExtendedRect {
  long double Left = 0;
  long double Top = 0;
  long double Right = 0;
  long double Bottom = 0;

  long double Width() const { return Right - Left; }
  long double Height() const { return Bottom - Top; }

  // The corners as points; the setters move one corner and keep the other.
  TExtendedPoint TopLeft() const { return {Left, Top}; }
  TExtendedPoint BottomRight() const { return {Right, Bottom}; }
  void SetTopLeft(const TExtendedPoint& p) {
    Left = p.x;
    Top = p.y;
  }
  void SetBottomRight(const TExtendedPoint& p) {
    Right = p.x;
    Bottom = p.y;
  }

  // Scales this rectangle to fit into bounds and centres it there. Returns the
  // ratio (rounded to single precision) the size was divided by; a ratio below
  // 1 leaves the size alone, and empty bounds give 1 and leave the rectangle.
  long double Fit(const TExtendedRect& bounds);
};

// A homogeneous 2-D vector in double precision; w is 1 for every vector the
// program builds.
struct TExtendedVector {
  double x = 0;
  double y = 0;
  double w = 0;

  // Component-wise difference of x and y, with w set to 1.
  TExtendedVector Subtract(const TExtendedVector& other) const;
  TExtendedVector operator-(const TExtendedVector& other) const { return Subtract(other); }
  double Norm() const { return x * x + y * y; }
  double Length() const;
};

// A point of two doubles, as the vertex file stores them.
struct TDoublePoint {
  double x = 0;
  double y = 0;
};

TExtendedPoint ExtendedPoint(long double x, long double y);
// Widens a double-precision point.
TExtendedPoint ExtendedPoint(const TDoublePoint& p);
TExtendedRect ExtendedRect(long double Left, long double Top, long double Right, long double Bottom);
// x and y of the point and w, each narrowed to double.
TExtendedVector ExtendedVector(const TExtendedPoint& p, long double w);

// Adds dx to Left and Right, dy to Top and Bottom. False (and nothing done)
// when rect is null.
bool OffsetExtendedRect(TExtendedRect* rect, float dx, float dy);
// Moves r so that it is centred in bounds (offsets rounded to whole units,
// ties to even) and returns the moved r.
TExtendedRect ExtendedRectCenter(TExtendedRect& r, const TExtendedRect& bounds);

// "(" + x + "," + y + ")", both as ExtToStr writes them.
std::string ExtToStr(const TExtendedPoint& p, int decimals);

// Colour word with red in the lowest byte.
std::uint32_t RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A monotonic high-resolution counter for time-stamping trace entries.
std::int64_t ReadCycleTime();
