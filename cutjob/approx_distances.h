#pragma once
// The greedy scan of one run of paths, decided in single precision wherever
// that is safe.
//
// The scan compares the distance of every later path of a run with the
// nearest one found so far, in extended precision. Those comparisons are
// rarely close, so a copy of the run's geometry in single precision decides
// almost all of them: each approximate distance comes with bounds that
// provably hold the exact extended-precision result, and only when the
// bounds of two paths overlap are both measured exactly. The copy is kept as
// plain arrays in list order (one start point per path, or one box per path
// when closed loops are measured at every vertex) and checked a block of
// paths at a time, so most paths cost a few vector instructions.

#include <cstdint>
#include <optional>
#include <vector>

#include "cutjob/greedy_order.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"

// Bounds of an exact distance.
struct TDistanceBounds {
  float lo, hi;
};

class TApproxRun {
 public:
  // paths of the run in list order; start is the first point distances are
  // taken from (later ones are end points of these paths).
  TApproxRun(const std::vector<CutPath*>& paths, TGreedyMetric metric, const TExtendedPoint& start);

  // False when coordinates are too large or not numbers for the bounds to
  // hold; callers must then measure everything exactly.
  bool Active() const { return active_; }

  // The path now at position i, as an index into the paths given.
  int ItemAt(int i) const { return itemAt_[static_cast<std::size_t>(i)]; }

  // One step of the scan from q: each later position whose path is strictly
  // nearer than the path at b exchanges places with b, in list order, so
  // that b ends with the nearest path (the first of equals).
  void ScanStep(int b, const TExtendedPoint& q);

 private:
  // A path's distance from q in double and extended precision, each measured
  // when first needed.
  struct TFineDistance {
    std::optional<double> approx;
    std::optional<long double> exact;
  };

  template <bool kBoxes>
  void Scan(int b);
  // Whether the path at c is strictly nearer than the path at b, for two
  // paths whose single-precision bounds overlap: decided in double precision
  // where its bounds allow, else exactly.
  bool NearerFine(int b, TFineDistance& best, int c, TFineDistance& candidate) const;
  float SquaredDistance(int i) const;  // to the path at position i: start point, box or vertices
  float VertexDistanceSquared(int item) const;
  TDistanceBounds Bounds(float squared) const;
  float CandidateLimit(float bestHi) const;
  long double Exact(int i) const;
  template <bool kBoxes>
  void Swap(int i, int j);

  std::vector<CutPath*> paths_;
  TGreedyMetric metric_;
  TExtendedPoint q_{};
  int count_ = 0;
  bool boxes_ = false;  // closed loops are measured at every vertex
  // Per position, padded to whole blocks with points infinitely far away: the
  // start point, or the path's box rounded outwards so that it holds the
  // exact points.
  std::vector<float> x_, y_;                      // start points (boxes_ false)
  std::vector<float> minx_, miny_, maxx_, maxy_;  // boxes (boxes_ true)
  std::vector<int> itemAt_;
  std::vector<std::uint8_t> single_;  // the box is the one measured point
  // Per path measured at several vertices: where its vertices start and how many.
  std::vector<int> first_, vertexCount_;
  std::vector<float> px_, py_;
  // Per path measured at one point: that point in double precision.
  std::vector<double> xd_, yd_;
  float qx_ = 0, qy_ = 0;
  float margin_ = 0;         // absolute rounding allowance of a single-precision distance
  double doubleMargin_ = 0;  // the same for a double-precision distance
  bool active_ = true;
  bool avx2_ = false;  // the processor checks blocks with AVX2
};
