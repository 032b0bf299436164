#pragma once
// ExtendedPathData: a drawn path as a flat sequence of move, line, curve and
// close points, each with its own colour, in extended-precision coordinates.
// The preview and the cut-job builder each fill one, flatten its Bézier
// curves into line segments and then draw it or walk its points.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/draw_surface.h"
#include "geometry/utils.h"

enum class PathPointKind : std::uint8_t {
  MoveTo,   // starts a new sub-path
  LineTo,   // straight segment to the point
  CurveTo,  // one of the three points of a cubic Bézier (control 1, control 2, end)
  Close,    // closes the sub-path; the point holds the sub-path's start
};

struct ExtendedPathPoint {
  PathPointKind kind = PathPointKind::MoveTo;
  AlphaColor color = 0;  // colour of the segment that ends here
  ExtendedPoint point{};
};

// Control polygon of a cubic Bézier: start, control 1, control 2, end.
using ExtendedBezier = std::array<ExtendedPoint, 4>;

// Flattening never splits one curve into more segments than this, so a single
// absurd coordinate cannot exhaust memory. Real jobs stay far below it.
inline constexpr int kMaxFlattenSegments = 100000;

// The points of a path in blocks of fixed size: a growing path never copies
// itself nor holds spare room for as many points again, as one array would
// (for a large job the path is among the biggest things the program holds).
class PathPointBlocks {
 public:
  static constexpr std::size_t kBlockPoints = 4096;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const ExtendedPathPoint& operator[](std::size_t i) const {
    return blocks_[i / kBlockPoints][i % kBlockPoints];
  }
  ExtendedPathPoint& operator[](std::size_t i) { return blocks_[i / kBlockPoints][i % kBlockPoints]; }
  const ExtendedPathPoint& back() const { return (*this)[count_ - 1]; }
  void push_back(const ExtendedPathPoint& p) {
    if (count_ % kBlockPoints == 0) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockPoints);
    }
    blocks_.back().push_back(p);
    ++count_;
  }
  // Gives back the memory of the blocks wholly before point i; those points
  // must not be read again.
  void ReleaseBefore(std::size_t i) {
    for (std::size_t b = released_; b < i / kBlockPoints && b < blocks_.size(); ++b)
      std::vector<ExtendedPathPoint>().swap(blocks_[b]);
    released_ = std::max(released_, i / kBlockPoints);
  }
  // Empties the store and gives its memory back.
  void clear() {
    released_ = 0;
    std::vector<std::vector<ExtendedPathPoint>>().swap(blocks_);
    count_ = 0;
  }

 private:
  std::vector<std::vector<ExtendedPathPoint>> blocks_;
  std::size_t count_ = 0;
  std::size_t released_ = 0;  // blocks before this one are given back
};

class ExtendedPathData {
 public:
  // Set by the owner; its Left and Top shift every point when drawing.
  RectF drawWindow{};

  std::size_t Count() const { return pathData_.size(); }

  void MoveTo(const ExtendedPoint& p, AlphaColor color);
  void LineTo(const ExtendedPoint& p, AlphaColor color);
  void CurveTo(const ExtendedPoint& controlPoint1, const ExtendedPoint& controlPoint2,
               const ExtendedPoint& endPoint, AlphaColor color);
  // Appends a Close point (colour 0) holding the current sub-path's start.
  void ClosePath();
  // Empties the path and gives its memory back.
  void Clear();

  // Coordinates of the last point of any kind; (0, 0) for an empty path.
  ExtendedPoint LastPoint() const;
  // Copy of the point at index; index must be below Count().
  ExtendedPathPoint GetPoint(std::size_t index) const { return pathData_[index]; }

  // Bounds of every point but Close points, control points included; a zero
  // width or height is widened to 0.001. (0, 0, 0, 0) for an empty path.
  ExtendedRect GetBounds();

  // Replaces every curve by a chain of line segments. The tolerance is the
  // smaller side of the bounds / 100 * Flatness, at least 0.05.
  void Flatten(float flatness);
  // Hands every point that Flatten(Flatness) would leave to visit, in order,
  // without building the flattened path (which for a large job is as big as
  // the path itself). The path stays as it is.
  void VisitFlattened(float flatness, const std::function<void(const ExtendedPathPoint&)>& visit);
  // The same, emptying the path as it goes: its memory is given back block by
  // block while the points are handed on. A positive MaxTolerance caps the
  // tolerance (see FlattenTolerance) and then also gives every curve enough
  // segments that none strays further than the tolerance from the curve.
  // WorstDeviation, when given, gets the largest distance found between a
  // curve and the segments it became (0 without curves): the tolerance sets
  // how long the segments are, not how far they stray, which for all but
  // the coarsest flattening is far less.
  void TakeFlattened(float flatness, const std::function<void(const ExtendedPathPoint&)>& visit,
                     long double maxTolerance = 0, long double* worstDeviation = nullptr);

  // The tolerance flattening uses: the rule of Flatten, lowered to
  // MaxTolerance when that is positive and smaller.
  long double FlattenTolerance(float flatness, long double maxTolerance = 0);
  // How many curves the path holds (none once flattened).
  std::size_t CurveCount() const { return curveCount_; }

  // Draws the flattened path's line segments in their own colours, shifted by
  // DrawWindow's Left and Top. Returns how many curve points it could not
  // draw (unflattened curves are skipped; the caller tells the user).
  int Draw(DrawSurface& canvas) const;

  // Multiplies every point by factor (a window's pixels per unit).
  void ScaleBy(long double factor);

 private:
  void Append(PathPointKind kind, AlphaColor color, const ExtendedPoint& p);
  void WalkFlattened(float flatness, long double maxTolerance, bool release,
                     const std::function<void(const ExtendedPathPoint&)>& visit, long double* worstDeviation);

  ExtendedPoint startPoint_{};
  PathPointBlocks pathData_;
  bool recalcBounds_ = true;
  ExtendedRect bounds_{};
  std::size_t curveCount_ = 0;
};

// Polynomial coefficients of a cubic Bézier, per axis:
// P(t) = a t^3 + b t^2 + c t + B0.
void CalculateBezierCoefficients(const ExtendedBezier& bezier, long double& ax, long double& bx,
                                 long double& cx, long double& ay, long double& by, long double& cy);

ExtendedPoint PointOnBezier(const ExtendedPoint& startPoint, long double ax, long double bx, long double cx,
                            long double ay, long double by, long double cy, long double t);

// PointCount points along the curve at evenly stepped t from 0 to 1 (the step
// is accumulated, so the last t is 1 up to rounding). Empty for PointCount <= 0.
std::vector<ExtendedPoint> CreateBezier(const ExtendedBezier& bezier, int pointCount);

// Narrows a point to 32-bit reals for a canvas.
PointF PointFCnv(const ExtendedPoint& p);
