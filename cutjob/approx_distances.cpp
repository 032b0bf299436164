#include "cutjob/approx_distances.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORVEX_AVX2_BLOCKS 1
#endif

#include "cutjob/ordering.h"

// Why the bounds hold. Let M be the largest coordinate magnitude of the run
// and of the starting point, and u = 2^-24 the unit roundoff of float.
// Rounding q or a start point to float moves it by at most sqrt(2) Mu;
// rounding a box outwards makes it at most 2Mu wider on each axis (one float
// spacing); each float subtraction adds at most 2Mu per axis. So a
// single-precision distance to a vertex, a start point or a one-point box
// differs from the true one by less than 8Mu, below margin_ = 16Mu, and the
// distance to a box of several vertices is at most the distance to the
// nearest of them plus that much. The same reasoning with u = 2^-53 bounds
// a double-precision distance to a point. Squaring, adding and the square root add a
// relative error of a few u, covered by kSlack, and the exact
// extended-precision result differs from the true distance by far less.

namespace {

// Coordinates up to this size keep every squared float distance finite.
constexpr long double kLargestCoordinate = 1e15L;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSlack = 1.0f / (1 << 20);
constexpr double kDoubleSlack = 0x1p-48;
// Positions checked together (one bit each in a mask); the arrays are padded
// to hold a whole block beyond the last position.
constexpr int kBlock = 32;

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

inline float SquaredGap(float minx, float miny, float maxx, float maxy, float qx, float qy) {
  const float cx = std::max(minx - qx, 0.0f) + std::max(qx - maxx, 0.0f);
  const float cy = std::max(miny - qy, 0.0f) + std::max(qy - maxy, 0.0f);
  return cx * cx + cy * cy;
}

// Squared distances from (qx, qy) to the kBlock start points at x, y into
// squared, and a mask of those at most limit (bit k for point k).
inline std::uint32_t PointBlock(const float* x, const float* y, float qx, float qy, float limit,
                                float* squared) {
#ifdef __SSE2__
  const __m128 vqx = _mm_set1_ps(qx), vqy = _mm_set1_ps(qy), vlimit = _mm_set1_ps(limit);
  std::uint32_t mask = 0;
  for (int half = 0; half < kBlock; half += 4) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + half), vqx);
    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + half), vqy);
    const __m128 s = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    _mm_storeu_ps(squared + half, s);
    mask |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmple_ps(s, vlimit))) << half;
  }
  return mask;
#else
  std::uint32_t mask = 0;
  for (int k = 0; k < kBlock; ++k) {
    const float dx = x[k] - qx, dy = y[k] - qy;
    squared[k] = dx * dx + dy * dy;
    mask |= static_cast<std::uint32_t>(squared[k] <= limit) << k;
  }
  return mask;
#endif
}

// The same for the kBlock boxes at minx, miny, maxx, maxy.
inline std::uint32_t BoxBlock(const float* minx, const float* miny, const float* maxx, const float* maxy,
                              float qx, float qy, float limit, float* squared) {
#ifdef __SSE2__
  const __m128 vqx = _mm_set1_ps(qx), vqy = _mm_set1_ps(qy), vlimit = _mm_set1_ps(limit);
  const __m128 zero = _mm_setzero_ps();
  std::uint32_t mask = 0;
  for (int half = 0; half < kBlock; half += 4) {
    const __m128 cx = _mm_add_ps(_mm_max_ps(_mm_sub_ps(_mm_loadu_ps(minx + half), vqx), zero),
                                 _mm_max_ps(_mm_sub_ps(vqx, _mm_loadu_ps(maxx + half)), zero));
    const __m128 cy = _mm_add_ps(_mm_max_ps(_mm_sub_ps(_mm_loadu_ps(miny + half), vqy), zero),
                                 _mm_max_ps(_mm_sub_ps(vqy, _mm_loadu_ps(maxy + half)), zero));
    const __m128 s = _mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy));
    _mm_storeu_ps(squared + half, s);
    mask |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmple_ps(s, vlimit))) << half;
  }
  return mask;
#else
  std::uint32_t mask = 0;
  for (int k = 0; k < kBlock; ++k) {
    squared[k] = SquaredGap(minx[k], miny[k], maxx[k], maxy[k], qx, qy);
    mask |= static_cast<std::uint32_t>(squared[k] <= limit) << k;
  }
  return mask;
#endif
}

#ifdef ORVEX_AVX2_BLOCKS
// PointBlock and BoxBlock eight positions per instruction, for processors
// with AVX2 (chosen at run time; the program itself targets plain x86-64).
__attribute__((target("avx2"))) std::uint32_t PointBlockAvx2(const float* x, const float* y, float qx,
                                                             float qy, float limit, float* squared) {
  const __m256 vqx = _mm256_set1_ps(qx), vqy = _mm256_set1_ps(qy), vlimit = _mm256_set1_ps(limit);
  std::uint32_t mask = 0;
  for (int part = 0; part < kBlock; part += 8) {
    const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(x + part), vqx);
    const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(y + part), vqy);
    const __m256 s = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    _mm256_storeu_ps(squared + part, s);
    mask |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(s, vlimit, _CMP_LE_OQ))) << part;
  }
  return mask;
}

__attribute__((target("avx2"))) std::uint32_t BoxBlockAvx2(const float* minx, const float* miny,
                                                           const float* maxx, const float* maxy, float qx,
                                                           float qy, float limit, float* squared) {
  const __m256 vqx = _mm256_set1_ps(qx), vqy = _mm256_set1_ps(qy), vlimit = _mm256_set1_ps(limit);
  const __m256 zero = _mm256_setzero_ps();
  std::uint32_t mask = 0;
  for (int part = 0; part < kBlock; part += 8) {
    const __m256 cx = _mm256_add_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_loadu_ps(minx + part), vqx), zero),
                                    _mm256_max_ps(_mm256_sub_ps(vqx, _mm256_loadu_ps(maxx + part)), zero));
    const __m256 cy = _mm256_add_ps(_mm256_max_ps(_mm256_sub_ps(_mm256_loadu_ps(miny + part), vqy), zero),
                                    _mm256_max_ps(_mm256_sub_ps(vqy, _mm256_loadu_ps(maxy + part)), zero));
    const __m256 s = _mm256_add_ps(_mm256_mul_ps(cx, cx), _mm256_mul_ps(cy, cy));
    _mm256_storeu_ps(squared + part, s);
    mask |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(s, vlimit, _CMP_LE_OQ))) << part;
  }
  return mask;
}

bool HasAvx2() {
  return __builtin_cpu_supports("avx2");
}
#else
bool HasAvx2() {
  return false;
}
constexpr auto PointBlockAvx2 = PointBlock;
constexpr auto BoxBlockAvx2 = BoxBlock;
#endif

}  // namespace

TApproxRun::TApproxRun(const std::vector<CutPath*>& paths, TGreedyMetric metric, const TExtendedPoint& start)
    : paths_(paths), metric_(metric), count_(static_cast<int>(paths.size())), avx2_(HasAvx2()) {
  boxes_ = metric == GM_ClosestVertex;
  const std::size_t padded = paths.size() + kBlock;
  if (boxes_) {
    // An empty box (+inf .. -inf) is infinitely far from every point.
    minx_.assign(padded, kInf);
    miny_.assign(padded, kInf);
    maxx_.assign(padded, -kInf);
    maxy_.assign(padded, -kInf);
    single_.assign(padded, 1);
  } else {
    x_.assign(padded, kInf);
    y_.assign(padded, kInf);
  }
  itemAt_.resize(paths.size());
  xd_.assign(paths.size(), std::numeric_limits<double>::infinity());
  yd_.assign(paths.size(), std::numeric_limits<double>::infinity());
  first_.assign(paths.size(), 0);
  vertexCount_.assign(paths.size(), 0);
  active_ = Representable(start);
  long double largest = std::max(std::fabs(start.x), std::fabs(start.y));

  for (std::size_t i = 0; i < paths.size() && active_; ++i) {
    itemAt_[i] = static_cast<int>(i);
    const CutPath& path = *paths[i];
    if (path.points.empty()) continue;
    const bool allVertices = boxes_ && path.closed;
    first_[i] = static_cast<int>(px_.size());
    for (std::size_t k = 0; k < (allVertices ? path.points.size() : 1); ++k) {
      const TExtendedPoint& p = allVertices ? path.points[k] : CutStartPoint(path);
      if (!Representable(p)) {
        active_ = false;
        break;
      }
      largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
      if (k == 0) {
        xd_[i] = static_cast<double>(p.x);
        yd_[i] = static_cast<double>(p.y);
      }
      if (!boxes_) {
        x_[i] = static_cast<float>(p.x);
        y_[i] = static_cast<float>(p.y);
        continue;
      }
      minx_[i] = std::min(minx_[i], FloatAtMost(p.x));
      maxx_[i] = std::max(maxx_[i], FloatAtLeast(p.x));
      miny_[i] = std::min(miny_[i], FloatAtMost(p.y));
      maxy_[i] = std::max(maxy_[i], FloatAtLeast(p.y));
      if (allVertices) {
        px_.push_back(static_cast<float>(p.x));
        py_.push_back(static_cast<float>(p.y));
      }
    }
    if (allVertices) single_[i] = 0;
    vertexCount_[i] = static_cast<int>(px_.size()) - first_[i];
  }
  margin_ = FloatAtLeast(16 * largest * std::ldexp(1.0L, -24) + 1e-30L);
  doubleMargin_ = static_cast<double>(16 * largest * std::ldexp(1.0L, -53)) * (1 + kDoubleSlack) + 1e-300;
}

void TApproxRun::ScanStep(int b, const TExtendedPoint& q) {
  q_ = q;
  qx_ = static_cast<float>(q.x);
  qy_ = static_cast<float>(q.y);
  if (boxes_)
    Scan<true>(b);
  else
    Scan<false>(b);
}

template <bool kBoxes>
void TApproxRun::Swap(int i, int j) {
  const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
  std::swap(itemAt_[a], itemAt_[b]);
  if constexpr (kBoxes) {
    std::swap(minx_[a], minx_[b]);
    std::swap(miny_[a], miny_[b]);
    std::swap(maxx_[a], maxx_[b]);
    std::swap(maxy_[a], maxy_[b]);
    std::swap(single_[a], single_[b]);
  } else {
    std::swap(x_[a], x_[b]);
    std::swap(y_[a], y_[b]);
  }
}

template <bool kBoxes>
void TApproxRun::Scan(int b) {
  TDistanceBounds best = Bounds(SquaredDistance(b));
  TFineDistance bestFine;
  float limit = CandidateLimit(best.hi);
  float squared[kBlock];
  for (int base = b + 1; base < count_; base += kBlock) {
    const auto at = static_cast<std::size_t>(base);
    std::uint32_t mask;
    if constexpr (kBoxes)
      mask = (avx2_ ? BoxBlockAvx2 : BoxBlock)(&minx_[at], &miny_[at], &maxx_[at], &maxy_[at], qx_, qy_,
                                               limit, squared);
    else
      mask = (avx2_ ? PointBlockAvx2 : PointBlock)(&x_[at], &y_[at], qx_, qy_, limit, squared);
    if (count_ - base < kBlock) mask &= (std::uint32_t{1} << (count_ - base)) - 1;
    while (mask != 0) {
      const int k = std::countr_zero(mask);
      mask &= mask - 1;
      if (!(squared[k] <= limit)) continue;  // the limit has shrunk since the block was checked
      const int c = base + k;
      float candidate = squared[k];
      if constexpr (kBoxes) {
        if (!single_[static_cast<std::size_t>(c)]) candidate = VertexDistanceSquared(ItemAt(c));
      }
      const TDistanceBounds bounds = Bounds(candidate);
      if (bounds.lo >= best.hi) continue;
      TFineDistance fine;
      if (!(bounds.hi < best.lo) && !NearerFine(b, bestFine, c, fine)) continue;
      Swap<kBoxes>(b, c);
      best = bounds;
      bestFine = fine;
      limit = CandidateLimit(best.hi);
    }
  }
}

bool TApproxRun::NearerFine(int b, TFineDistance& best, int c, TFineDistance& candidate) const {
  const auto ib = static_cast<std::size_t>(ItemAt(b)), ic = static_cast<std::size_t>(ItemAt(c));
  if (vertexCount_[ib] <= 1 && vertexCount_[ic] <= 1) {
    const double qx = static_cast<double>(q_.x), qy = static_cast<double>(q_.y);
    auto distance = [&](std::size_t item) {
      const double dx = xd_[item] - qx, dy = yd_[item] - qy;
      return std::sqrt(dx * dx + dy * dy);
    };
    if (!best.approx) best.approx = distance(ib);
    candidate.approx = distance(ic);
    const double candidateLo = *candidate.approx * (1 - kDoubleSlack) - doubleMargin_;
    const double candidateHi = *candidate.approx * (1 + kDoubleSlack) + doubleMargin_;
    if (candidateLo >= *best.approx * (1 + kDoubleSlack) + doubleMargin_) return false;
    if (candidateHi < *best.approx * (1 - kDoubleSlack) - doubleMargin_) return true;
  }
  if (!best.exact) best.exact = Exact(b);
  candidate.exact = Exact(c);
  return *candidate.exact < *best.exact;
}

float TApproxRun::SquaredDistance(int i) const {
  const auto at = static_cast<std::size_t>(i);
  if (!boxes_) {
    const float dx = x_[at] - qx_, dy = y_[at] - qy_;
    return dx * dx + dy * dy;
  }
  if (!single_[at]) return VertexDistanceSquared(ItemAt(i));
  return SquaredGap(minx_[at], miny_[at], maxx_[at], maxy_[at], qx_, qy_);
}

float TApproxRun::VertexDistanceSquared(int item) const {
  const auto from = static_cast<std::size_t>(first_[static_cast<std::size_t>(item)]);
  const auto end = from + static_cast<std::size_t>(vertexCount_[static_cast<std::size_t>(item)]);
  float best = kInf;
  std::size_t k = from;
#ifdef __SSE2__
  // Four vertices at a time: the minimum does not depend on the order in
  // which the distances are compared.
  const __m128 qx = _mm_set1_ps(qx_), qy = _mm_set1_ps(qy_);
  __m128 lowest = _mm_set1_ps(kInf);
  for (; k + 4 <= end; k += 4) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&px_[k]), qx);
    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(&py_[k]), qy);
    lowest = _mm_min_ps(lowest, _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
  }
  float lanes[4];
  _mm_storeu_ps(lanes, lowest);
  best = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#endif
  for (; k < end; ++k) {
    const float dx = px_[k] - qx_;
    const float dy = py_[k] - qy_;
    best = std::min(best, dx * dx + dy * dy);
  }
  return best;
}

TDistanceBounds TApproxRun::Bounds(float squared) const {
  const float d = std::sqrt(squared);
  return {d * (1 - kSlack) - margin_, d * (1 + kSlack) + margin_};
}

// The largest squared single-precision distance whose lower bound can still
// lie below bestHi; every position beyond it is no nearer.
float TApproxRun::CandidateLimit(float bestHi) const {
  const float reach = (bestHi + margin_) * (1 + 2 * kSlack);
  return reach * reach * (1 + 4 * kSlack);
}

long double TApproxRun::Exact(int i) const {
  return PathDistance(*paths_[ItemAt(i)], q_, metric_).distance;
}
