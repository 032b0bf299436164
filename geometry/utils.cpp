/*
 * Implements rectangle fitting and centring, vector arithmetic, point and rectangle constructors
 * and small helpers for the extended-precision records. Fit works out a size ratio, rebuilds the
 * rectangle at the origin with the new size, and then hands it to ExtendedRectCenter.
 * ExtendedRectCenter moves the rectangle in three offset steps, each offset narrowed to single
 * precision by ToSingle before it is applied.
 */
#include "geometry/utils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Narrows to single precision the way IEEE rounding does, saturating to
// infinity instead of leaving out-of-range values undefined.
float ToSingle(long double value) {
  constexpr long double kMax = std::numeric_limits<float>::max();
  // Values beyond float's range become infinity of the same sign rather than an out-of-range
  // conversion.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

long double ExtendedRect::Fit(const ExtendedRect& bounds) {
  // Zero width or height in bounds would divide by zero below, so the rectangle is left untouched
  // and 1 is returned.
  if (bounds.Width() * bounds.Height() == 0) return 1;
  // Example: a 200 by 100 rectangle in 100 by 100 bounds gives max(2, 1) = 2, so its size becomes
  // 100 by 50.
  const long double ratio = ToSingle(std::max(Width() / bounds.Width(), Height() / bounds.Height()));
  if (ratio < 1) {
    *this = MakeExtendedRect(0, 0, Width(), Height());
  } else {
    *this = MakeExtendedRect(0, 0, Width() / ratio, Height() / ratio);
  }
  ExtendedRectCenter(*this, bounds);
  return ratio;
}

ExtendedVector ExtendedVector::Subtract(const ExtendedVector& other) const {
  return {x - other.x, y - other.y, 1.0};
}

double ExtendedVector::Length() const {
  return std::sqrt(Norm());
}

ExtendedPoint MakeExtendedPoint(long double x, long double y) {
  return {x, y};
}

ExtendedPoint MakeExtendedPoint(const DoublePoint& p) {
  return {p.x, p.y};
}

ExtendedRect MakeExtendedRect(long double left, long double top, long double right, long double bottom) {
  return {left, top, right, bottom};
}

ExtendedVector MakeExtendedVector(const ExtendedPoint& p, long double w) {
  return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(w)};
}

std::string ExtToStr(const ExtendedPoint& p, int decimals) {
  return "(" + ExtToStr(p.x, decimals) + "," + ExtToStr(p.y, decimals) + ")";
}

bool OffsetExtendedRect(ExtendedRect* rect, float dx, float dy) {
  if (rect == nullptr) return false;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return true;
}

ExtendedRect ExtendedRectCenter(ExtendedRect& r, const ExtendedRect& bounds) {
  // The rectangle first moves its top-left corner to the origin, then by half the spare room, then
  // onto bounds' top-left; a width of 50 in bounds 100 wide shifts by 25.
  OffsetExtendedRect(&r, ToSingle(-r.left), ToSingle(-r.top));
  OffsetExtendedRect(&r, ToSingle(RoundToEven((bounds.Width() - r.Width()) / 2)),
                     ToSingle(RoundToEven((bounds.Height() - r.Height()) / 2)));
  OffsetExtendedRect(&r, ToSingle(bounds.left), ToSingle(bounds.top));
  return r;
}

std::uint32_t RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16);
}

std::int64_t ReadCycleTime() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
