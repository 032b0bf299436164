#pragma once
// Single-precision stand-ins for the exact distances of the greedy orders.
//
// The greedy scan compares the distance of every later path of a run with
// the nearest one found so far, in extended precision. Those comparisons are
// rarely close, so a copy of the run's geometry in single precision decides
// almost all of them: each approximate distance comes with bounds that
// provably hold the exact extended-precision result, and only when the
// bounds of two paths overlap must the caller measure both exactly. A box
// per path, kept in list order, rules out whole stretches of paths that
// cannot be nearer at all.

#include <array>
#include <cstdint>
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
  TApproxRun(const std::vector<const CutPath*>& paths, TGreedyMetric metric, const TExtendedPoint& start);

  // False when coordinates are too large or not numbers for the bounds to
  // hold; callers must then measure everything exactly.
  bool Active() const { return active_; }

  // The path at chain.back() moved to chain.front() and every other path of
  // the chain to the next position of the chain.
  void Rotate(const std::vector<int>& chain);

  // Distances are measured from q from now on.
  void SetReference(const TExtendedPoint& q);

  // Bounds of the exact distance of the path at position i.
  TDistanceBounds Bounds(int i) const;

  // The first position in [from, to) whose path may lie strictly nearer than
  // an exact distance of at most limitHi, or to when there is none.
  int NextCandidate(int from, int to, float limitHi);

 private:
  float BoxDistanceSquared(int i) const;
  float VertexDistanceSquared(int item) const;
  void FillChunk(int from, int to);

  // Per position: the path's box (rounded outwards, so it holds the exact
  // points), which path it is, and whether the box is the path's one point.
  std::vector<float> minx_, miny_, maxx_, maxy_;
  std::vector<int> itemAt_;
  std::vector<std::uint8_t> single_;
  // Per path of several measured points (closed loops measured at every vertex).
  std::vector<int> first_, count_;
  std::vector<float> px_, py_;
  float qx_ = 0, qy_ = 0;
  float margin_ = 0;  // absolute rounding allowance of a single-precision distance
  bool active_ = true;
  // Squared box distances of positions [chunkFrom_, chunkTo_) from q, as
  // ordered bits, and the smallest of each group of kGroup.
  static constexpr int kChunk = 64;
  static constexpr int kGroup = 8;
  std::array<std::int32_t, kChunk> chunk_{};
  std::array<std::int32_t, kChunk / kGroup> groupMin_{};
  int chunkFrom_ = 0, chunkTo_ = 0;
};
