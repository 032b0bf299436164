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
#include <memory>
#include <optional>
#include <vector>

#include "cutjob/box_tree.h"
#include "cutjob/greedy_order.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"

// Bounds of an exact distance.
struct DistanceBounds {
  float lo, hi;
};

class ApproxRun {
 public:
  // A loop's vertices in single precision, kVertexGroup to a cache line; the
  // last group of a loop repeats its first vertex where the loop has none.
  static constexpr int kVertexGroup = 8;
  struct alignas(64) VertexGroup {
    float x[kVertexGroup];
    float y[kVertexGroup];
  };

  // paths of the run in list order; start is the first point distances are
  // taken from (later ones are end points of these paths).
  ApproxRun(const std::vector<CutPath*>& paths, GreedyMetric metric, const ExtendedPoint& start);

  // False when coordinates are too large or not numbers for the bounds to
  // hold; callers must then measure everything exactly.
  bool Active() const { return active_; }

  // The path now at position i, as an index into the paths given.
  int ItemAt(int i) const { return itemAt_[static_cast<std::size_t>(i)]; }

  // The other way to the same order, for runs where no two paths are ever
  // equally near: StartIndex before the first step, then each
  // TakeUniqueNearest(q) names the path (by index into the paths given) that
  // is strictly nearer to q than every other path not yet taken, and takes it
  // out. It returns kNoneLeft when only paths without points are left, and
  // kTie when two or more paths are exactly equally near, where the scan's
  // order of the paths decides and this way cannot go on. Not to be mixed
  // with ScanStep.
  static constexpr int kNoneLeft = -1;
  static constexpr int kTie = -2;
  void StartIndex();
  int TakeUniqueNearest(const ExtendedPoint& q);

  // One step of the scan from q: each later position whose path is strictly
  // nearer than the path at b exchanges places with b, in list order, so
  // that b ends with the nearest path (the first of equals).
  void ScanStep(int b, const ExtendedPoint& q);

 private:
  // A path's distance from q in double and extended precision, each measured
  // when first needed.
  struct FineDistance {
    std::optional<double> approx;
    std::optional<long double> exact;
  };

  template <bool kBoxes>
  void Scan(int b);
  // Squared single-precision distances of the kBlock positions from base into
  // squared, and a mask of those at most limit (bit k for base + k).
  template <bool kBoxes>
  std::uint32_t CheckBlock(int base, float limit, float* squared) const;
  // Whether the path at c is strictly nearer than the path at b, for two
  // paths whose single-precision bounds overlap: decided in double precision
  // where its bounds allow, else exactly.
  bool NearerFine(int b, FineDistance& best, int c, FineDistance& candidate) const;
  float SquaredDistance(int i) const;  // to the path at position i: start point, box or vertices
  float VertexDistanceSquared(int item) const;
  // The distance of item from q in double precision: to its one point, or
  // to the nearest of its vertices.
  double DoubleDistance(std::size_t item) const;
  DistanceBounds Bounds(float squared) const;
  // Bounds of an exact distance from its double-precision value.
  struct DoubleDistanceBounds {
    double lo, hi;
  };
  DoubleDistanceBounds DoubleBounds(double distance) const;
  float CandidateLimit(float bestHi) const;
  long double Exact(int i) const;
  template <bool kBoxes>
  void Swap(int i, int j);

  void SetQuery(const ExtendedPoint& q);

  std::vector<CutPath*> paths_;
  GreedyMetric metric_;
  ExtendedPoint q_{};
  int count_ = 0;
  bool boxes_ = false;  // closed loops are measured at every vertex
  // Per position, padded to whole blocks with points infinitely far away: the
  // start point, or the path's box rounded outwards so that it holds the
  // exact points.
  std::vector<float> x_, y_;                      // start points (boxes_ false)
  std::vector<float> minx_, miny_, maxx_, maxy_;  // boxes (boxes_ true)
  std::vector<int> itemAt_;
  std::vector<std::uint8_t> single_;  // the box is the one measured point
  // Per path measured at several vertices: where its vertices start, in
  // single precision (groups_) and in double (pxd_, pyd_), and how many
  // (1 for a path measured at one point, 0 for one without points).
  std::vector<int> first_, firstDouble_, vertexCount_;
  std::vector<VertexGroup> groups_;
  std::vector<double> pxd_, pyd_;
  // Per path measured at one point: that point in double precision.
  std::vector<double> xd_, yd_;
  float qx_ = 0, qy_ = 0;
  float margin_ = 0;         // absolute rounding allowance of a single-precision distance
  double doubleMargin_ = 0;  // the same for a double-precision distance
  bool active_ = true;
  bool avx2_ = false;  // the processor checks blocks with AVX2
  // TakeUniqueNearest's tree of the paths' boxes and the paths whose bounds
  // overlap the nearest one's during a search.
  std::unique_ptr<BoxTree> index_;
  struct Contender {
    int item;
    DistanceBounds bounds;
    DoubleDistanceBounds approx{};
  };
  std::vector<Contender> contenders_;
};
