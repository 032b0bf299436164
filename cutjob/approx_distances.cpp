#include "cutjob/approx_distances.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "cutjob/ordering.h"

// Why the bounds hold. Let M be the largest coordinate magnitude of the run
// and of the starting point, and u = 2^-24 the unit roundoff of float.
// Rounding q to float moves it by at most sqrt(2) Mu; rounding a box
// outwards makes it at most 2Mu wider on each axis (one float spacing); each
// float subtraction adds at most 2Mu per axis. So a single-precision distance
// to a vertex or to a one-point box differs from the true one by less than
// 8Mu, below margin_ = 16Mu. Squaring, adding and the square root add a
// relative error of a few u, covered by kSlack, and the exact
// extended-precision result differs from the true distance by far less.

namespace {

// Coordinates up to this size keep every squared float distance finite.
constexpr long double kLargestCoordinate = 1e15L;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSlack = 1.0f / (1 << 20);

// max(v, 0), exactly, without a comparison (so loops using it vectorise).
inline float PositivePart(float v) { return (v + std::fabs(v)) * 0.5f; }

// Squared distance from (qx, qy) to a box; of the two differences per axis at
// most one is positive.
inline float SquaredGap(float minx, float miny, float maxx, float maxy, float qx, float qy) {
  const float cx = PositivePart(minx - qx) + PositivePart(qx - maxx);
  const float cy = PositivePart(miny - qy) + PositivePart(qy - maxy);
  return cx * cx + cy * cy;
}

// The bits of a float that is not negative (nor NaN) order as its value does;
// integer comparisons of them vectorise where float comparisons may not.
inline std::int32_t OrderedBits(float v) { return std::bit_cast<std::int32_t>(v); }

float FloatAtMost(long double v) {
  float f = static_cast<float>(v);
  if (static_cast<long double>(f) > v) f = std::nextafter(f, -kInf);
  return f;
}

float FloatAtLeast(long double v) {
  float f = static_cast<float>(v);
  if (static_cast<long double>(f) < v) f = std::nextafter(f, kInf);
  return f;
}

bool Representable(const TExtendedPoint& p) {
  return std::fabs(p.x) < kLargestCoordinate && std::fabs(p.y) < kLargestCoordinate;  // false for NaN
}

}  // namespace

TApproxRun::TApproxRun(const std::vector<const CutPath*>& paths, TGreedyMetric metric,
                       const TExtendedPoint& start) {
  const int count = static_cast<int>(paths.size());
  // An empty box (+inf .. -inf) is infinitely far from every point.
  minx_.assign(count, kInf);
  miny_.assign(count, kInf);
  maxx_.assign(count, -kInf);
  maxy_.assign(count, -kInf);
  itemAt_.resize(count);
  single_.assign(count, 1);
  first_.assign(count, 0);
  count_.assign(count, 0);
  active_ = Representable(start);
  long double largest = std::max(std::fabs(start.x), std::fabs(start.y));

  for (int i = 0; i < count && active_; ++i) {
    itemAt_[i] = i;
    const CutPath& path = *paths[i];
    if (path.points.empty()) continue;
    const bool allVertices = metric == GM_ClosestVertex && path.closed;
    single_[i] = !allVertices;
    first_[i] = static_cast<int>(px_.size());
    for (std::size_t k = 0; k < (allVertices ? path.points.size() : 1); ++k) {
      const TExtendedPoint& p = allVertices ? path.points[k] : CutStartPoint(path);
      if (!Representable(p)) {
        active_ = false;
        break;
      }
      largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
      minx_[i] = std::min(minx_[i], FloatAtMost(p.x));
      maxx_[i] = std::max(maxx_[i], FloatAtLeast(p.x));
      miny_[i] = std::min(miny_[i], FloatAtMost(p.y));
      maxy_[i] = std::max(maxy_[i], FloatAtLeast(p.y));
      if (allVertices) {
        px_.push_back(static_cast<float>(p.x));
        py_.push_back(static_cast<float>(p.y));
      }
    }
    count_[i] = static_cast<int>(px_.size()) - first_[i];
  }
  margin_ = FloatAtLeast(16 * largest * std::ldexp(1.0L, -24) + 1e-30L);
}

void TApproxRun::Rotate(const std::vector<int>& chain) {
  auto rotate = [&](auto& values) {
    auto last = values[chain.back()];
    for (std::size_t k = chain.size() - 1; k > 0; --k) values[chain[k]] = values[chain[k - 1]];
    values[chain.front()] = last;
  };
  rotate(minx_);
  rotate(miny_);
  rotate(maxx_);
  rotate(maxy_);
  rotate(itemAt_);
  rotate(single_);
  chunkFrom_ = chunkTo_ = 0;  // kept distances belonged to the boxes before the move
}

void TApproxRun::SetReference(const TExtendedPoint& q) {
  qx_ = static_cast<float>(q.x);
  qy_ = static_cast<float>(q.y);
  chunkFrom_ = chunkTo_ = 0;
}

float TApproxRun::BoxDistanceSquared(int i) const {
  return SquaredGap(minx_[i], miny_[i], maxx_[i], maxy_[i], qx_, qy_);
}

float TApproxRun::VertexDistanceSquared(int item) const {
  float best = kInf;
  const int end = first_[item] + count_[item];
  for (int k = first_[item]; k < end; ++k) {
    const float dx = px_[k] - qx_;
    const float dy = py_[k] - qy_;
    best = std::min(best, dx * dx + dy * dy);
  }
  return best;
}

TDistanceBounds TApproxRun::Bounds(int i) const {
  float squared;
  if (!single_[i])
    squared = VertexDistanceSquared(itemAt_[i]);
  else if (i >= chunkFrom_ && i < chunkTo_)
    squared = std::bit_cast<float>(chunk_[i - chunkFrom_]);
  else
    squared = BoxDistanceSquared(i);
  const float d = std::sqrt(squared);
  return {d * (1 - kSlack) - margin_, d * (1 + kSlack) + margin_};
}

int TApproxRun::NextCandidate(int from, int to, float limitHi) {
  const float reach = limitHi + margin_;
  const std::int32_t bound = OrderedBits(reach * reach * (1 + kSlack));
  for (int i = from; i < to;) {
    if (!(i >= chunkFrom_ && i < chunkTo_)) FillChunk(i, std::min(i + kChunk, to));
    // Whole groups whose smallest distance is out of reach are passed over.
    for (; i < chunkTo_; ++i) {
      const int k = i - chunkFrom_;
      if (k % kGroup == 0 && groupMin_[k / kGroup] > bound) {
        i += kGroup - 1;
        continue;
      }
      if (chunk_[k] <= bound) return i;
    }
    i = std::max(i, chunkTo_);
  }
  return to;
}

// Squared box distances of positions [from, to), with the smallest of each
// group, in plain loops without branches that the compiler vectorises. A
// scan that finds a nearer path goes on right after it, so the values are
// kept for the rest of the chunk.
void TApproxRun::FillChunk(int from, int to) {
  const float qx = qx_, qy = qy_;
  const float* minx = minx_.data() + from;
  const float* miny = miny_.data() + from;
  const float* maxx = maxx_.data() + from;
  const float* maxy = maxy_.data() + from;
  std::int32_t* squared = chunk_.data();
  const int n = to - from;
  for (int k = 0; k < n; ++k) squared[k] = OrderedBits(SquaredGap(minx[k], miny[k], maxx[k], maxy[k], qx, qy));
  // Positions past the end take the largest value, so the groups stay whole.
  for (int k = n; k < kChunk; ++k) squared[k] = std::numeric_limits<std::int32_t>::max();
  for (int g = 0; g < kChunk / kGroup; ++g) {
    std::int32_t lowest = squared[g * kGroup];
    for (int k = 1; k < kGroup; ++k) lowest = std::min(lowest, squared[g * kGroup + k]);
    groupMin_[g] = lowest;
  }
  chunkFrom_ = from;
  chunkTo_ = to;
}
