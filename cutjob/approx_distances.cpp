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
// nearest of them plus that much; the nearest of several vertices, each
// within that much, is too. The same reasoning with u = 2^-53 bounds a
// double-precision distance to a point or to the nearest of several
// vertices. Squaring, adding and the square root add a relative error of a
// few u, covered by kSlack and kDoubleSlack, and the exact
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
constexpr int kVertexGroup = ApproxRun::kVertexGroup;
using VertexGroup = ApproxRun::VertexGroup;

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

bool Representable(const ExtendedPoint& p) {
  return std::fabs(p.x) < kLargestCoordinate && std::fabs(p.y) < kLargestCoordinate;  // false for NaN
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
    squared[k] = SquaredGap(FloatBox{minx[k], miny[k], maxx[k], maxy[k]}, qx, qy);
    mask |= static_cast<std::uint32_t>(squared[k] <= limit) << k;
  }
  return mask;
#endif
}

// The smallest squared distance from (qx, qy) to the vertices of count
// groups (padding repeats a vertex, which leaves the minimum as it is).
inline float MinSquared(const VertexGroup* groups, int count, float qx, float qy) {
#ifdef __SSE2__
  const __m128 vqx = _mm_set1_ps(qx), vqy = _mm_set1_ps(qy);
  __m128 lowest = _mm_set1_ps(kInf);
  for (int g = 0; g < count; ++g) {
    for (int k = 0; k < kVertexGroup; k += 4) {
      const __m128 dx = _mm_sub_ps(_mm_load_ps(groups[g].x + k), vqx);
      const __m128 dy = _mm_sub_ps(_mm_load_ps(groups[g].y + k), vqy);
      lowest = _mm_min_ps(lowest, _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
    }
  }
  float lanes[4];
  _mm_storeu_ps(lanes, lowest);
  return std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#else
  float best = kInf;
  for (int g = 0; g < count; ++g) {
    for (int k = 0; k < kVertexGroup; ++k) {
      const float dx = groups[g].x[k] - qx, dy = groups[g].y[k] - qy;
      best = std::min(best, dx * dx + dy * dy);
    }
  }
  return best;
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

// MinSquared eight vertices per instruction.
__attribute__((target("avx2"))) float MinSquaredAvx2(const VertexGroup* groups, int count, float qx,
                                                     float qy) {
  static_assert(kVertexGroup == 8);
  const __m256 vqx = _mm256_set1_ps(qx), vqy = _mm256_set1_ps(qy);
  __m256 lowest = _mm256_set1_ps(kInf);
  for (int g = 0; g < count; ++g) {
    const __m256 dx = _mm256_sub_ps(_mm256_load_ps(groups[g].x), vqx);
    const __m256 dy = _mm256_sub_ps(_mm256_load_ps(groups[g].y), vqy);
    lowest = _mm256_min_ps(lowest, _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
  }
  __m128 m = _mm_min_ps(_mm256_castps256_ps128(lowest), _mm256_extractf128_ps(lowest, 1));
  m = _mm_min_ps(m, _mm_movehl_ps(m, m));
  m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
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
constexpr auto MinSquaredAvx2 = MinSquared;
#endif

}  // namespace

ApproxRun::ApproxRun(const std::vector<CutPath*>& paths, GreedyMetric metric, const ExtendedPoint& start)
    : paths_(paths), metric_(metric), count_(static_cast<int>(paths.size())), avx2_(HasAvx2()) {
  boxes_ = metric == GmClosestVertex;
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
  firstDouble_.assign(paths.size(), 0);
  vertexCount_.assign(paths.size(), 0);
  active_ = Representable(start);
  long double largest = std::max(std::fabs(start.x), std::fabs(start.y));

  for (std::size_t i = 0; i < paths.size() && active_; ++i) {
    itemAt_[i] = static_cast<int>(i);
    const CutPath& path = *paths[i];
    if (path.points.empty()) continue;
    const bool allVertices = boxes_ && path.closed;
    first_[i] = static_cast<int>(groups_.size());
    firstDouble_[i] = static_cast<int>(pxd_.size());
    for (std::size_t k = 0; k < (allVertices ? path.points.size() : 1); ++k) {
      const ExtendedPoint& p = allVertices ? path.points[k] : CutStartPoint(path);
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
        if (k % kVertexGroup == 0) groups_.emplace_back();
        groups_.back().x[k % kVertexGroup] = static_cast<float>(p.x);
        groups_.back().y[k % kVertexGroup] = static_cast<float>(p.y);
        pxd_.push_back(static_cast<double>(p.x));
        pyd_.push_back(static_cast<double>(p.y));
      }
    }
    if (!allVertices || !active_) {
      vertexCount_[i] = path.points.empty() ? 0 : 1;
      continue;
    }
    single_[i] = 0;
    vertexCount_[i] = static_cast<int>(path.points.size());
    VertexGroup& last = groups_.back();
    for (int k = vertexCount_[i] % kVertexGroup; k != 0 && k < kVertexGroup; ++k) {
      last.x[k] = last.x[0];
      last.y[k] = last.y[0];
    }
  }
  margin_ = FloatAtLeast(16 * largest * std::ldexp(1.0L, -24) + 1e-30L);
  doubleMargin_ = static_cast<double>(16 * largest * std::ldexp(1.0L, -53)) * (1 + kDoubleSlack) + 1e-300;
}

void ApproxRun::SetQuery(const ExtendedPoint& q) {
  q_ = q;
  qx_ = static_cast<float>(q.x);
  qy_ = static_cast<float>(q.y);
}

void ApproxRun::StartIndex() {
  // Nothing has changed places yet, so position i still holds path i.
  std::vector<FloatBox> boxes(static_cast<std::size_t>(count_), FloatBox{kInf, kInf, -kInf, -kInf});
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (vertexCount_[i] == 0) continue;
    boxes[i] =
        boxes_ ? FloatBox{minx_[i], miny_[i], maxx_[i], maxy_[i]} : FloatBox{x_[i], y_[i], x_[i], y_[i]};
  }
  index_ = std::make_unique<BoxTree>(boxes);
}

int ApproxRun::TakeUniqueNearest(const ExtendedPoint& q) {
  SetQuery(q);
  // Every path whose lower bound is at most the least upper bound found so
  // far may still be the nearest; the search passes over the rest.
  contenders_.clear();
  float bestHi = kInf;
  float limit = kInf;
  index_->Search(qx_, qy_, limit, [&](int item, float gap) {
    float squared = gap;
    if (vertexCount_[static_cast<std::size_t>(item)] > 1) {
      squared = VertexDistanceSquared(item);
      if (!(squared <= limit)) return;
    }
    const DistanceBounds bounds = Bounds(squared);
    if (bounds.lo > bestHi) return;
    contenders_.push_back({item, bounds});
    if (bounds.hi < bestHi) {
      bestHi = bounds.hi;
      limit = CandidateLimit(bestHi);
    }
  });
  std::erase_if(contenders_, [&](const Contender& c) { return c.bounds.lo > bestHi; });
  if (contenders_.empty()) return kNoneLeft;
  if (contenders_.size() > 1) {
    // Bounds in double precision, then the exact distances, for the few
    // paths that single precision cannot tell apart.
    double bestApproxHi = std::numeric_limits<double>::infinity();
    for (Contender& c : contenders_) {
      c.approx = DoubleBounds(DoubleDistance(static_cast<std::size_t>(c.item)));
      bestApproxHi = std::min(bestApproxHi, c.approx.hi);
    }
    std::erase_if(contenders_, [&](const Contender& c) { return c.approx.lo > bestApproxHi; });
  }
  int nearest = contenders_.front().item;
  if (contenders_.size() > 1) {
    long double best = std::numeric_limits<long double>::infinity();
    int equals = 0;
    for (const Contender& c : contenders_) {
      const long double exact =
          MeasurePathDistance(*paths_[static_cast<std::size_t>(c.item)], q_, metric_).distance;
      if (exact < best) {
        best = exact;
        nearest = c.item;
        equals = 1;
      } else if (exact == best) {
        ++equals;
      }
    }
    if (equals > 1) return kTie;
  }
  index_->Remove(nearest);
  return nearest;
}

void ApproxRun::ScanStep(int b, const ExtendedPoint& q) {
  SetQuery(q);
  if (boxes_)
    Scan<true>(b);
  else
    Scan<false>(b);
}

template <bool kBoxes>
void ApproxRun::Swap(int i, int j) {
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
std::uint32_t ApproxRun::CheckBlock(int base, float limit, float* squared) const {
  const auto at = static_cast<std::size_t>(base);
  std::uint32_t mask;
  if constexpr (kBoxes)
    mask = (avx2_ ? BoxBlockAvx2 : BoxBlock)(&minx_[at], &miny_[at], &maxx_[at], &maxy_[at], qx_, qy_, limit,
                                             squared);
  else
    mask = (avx2_ ? PointBlockAvx2 : PointBlock)(&x_[at], &y_[at], qx_, qy_, limit, squared);
  if (count_ - base < kBlock) mask &= (std::uint32_t{1} << (count_ - base)) - 1;
  return mask;
}

template <bool kBoxes>
void ApproxRun::Scan(int b) {
  DistanceBounds best = Bounds(SquaredDistance(b));
  FineDistance bestFine;
  float limit = CandidateLimit(best.hi);
  float squared[kBlock];
  for (int base = b + 1; base < count_; base += kBlock) {
    for (std::uint32_t mask = CheckBlock<kBoxes>(base, limit, squared); mask != 0; mask &= mask - 1) {
      const int k = std::countr_zero(mask);
      if (!(squared[k] <= limit)) continue;  // the limit has shrunk since the block was checked
      const int c = base + k;
      float candidate = squared[k];
      if constexpr (kBoxes) {
        if (!single_[static_cast<std::size_t>(c)]) {
          candidate = VertexDistanceSquared(ItemAt(c));
          if (!(candidate <= limit)) continue;
        }
      }
      const DistanceBounds bounds = Bounds(candidate);
      if (bounds.lo >= best.hi) continue;
      FineDistance fine;
      if (!(bounds.hi < best.lo) && !NearerFine(b, bestFine, c, fine)) continue;
      Swap<kBoxes>(b, c);
      best = bounds;
      bestFine = fine;
      limit = CandidateLimit(best.hi);
    }
  }
}

bool ApproxRun::NearerFine(int b, FineDistance& best, int c, FineDistance& candidate) const {
  const auto ib = static_cast<std::size_t>(ItemAt(b)), ic = static_cast<std::size_t>(ItemAt(c));
  if (!best.approx) best.approx = DoubleDistance(ib);
  candidate.approx = DoubleDistance(ic);
  const DoubleDistanceBounds candidateBounds = DoubleBounds(*candidate.approx),
                             bestBounds = DoubleBounds(*best.approx);
  if (candidateBounds.lo >= bestBounds.hi) return false;
  if (candidateBounds.hi < bestBounds.lo) return true;
  if (!best.exact) best.exact = Exact(b);
  candidate.exact = Exact(c);
  return *candidate.exact < *best.exact;
}

float ApproxRun::SquaredDistance(int i) const {
  const auto at = static_cast<std::size_t>(i);
  if (!boxes_) {
    const float dx = x_[at] - qx_, dy = y_[at] - qy_;
    return dx * dx + dy * dy;
  }
  if (!single_[at]) return VertexDistanceSquared(ItemAt(i));
  return SquaredGap(FloatBox{minx_[at], miny_[at], maxx_[at], maxy_[at]}, qx_, qy_);
}

float ApproxRun::VertexDistanceSquared(int item) const {
  const auto at = static_cast<std::size_t>(item);
  const VertexGroup* groups = &groups_[static_cast<std::size_t>(first_[at])];
  const int count = (vertexCount_[at] + kVertexGroup - 1) / kVertexGroup;
  return (avx2_ ? MinSquaredAvx2 : MinSquared)(groups, count, qx_, qy_);
}

double ApproxRun::DoubleDistance(std::size_t item) const {
  const double qx = static_cast<double>(q_.x), qy = static_cast<double>(q_.y);
  if (vertexCount_[item] <= 1) {
    const double dx = xd_[item] - qx, dy = yd_[item] - qy;
    return std::sqrt(dx * dx + dy * dy);
  }
  const auto from = static_cast<std::size_t>(firstDouble_[item]);
  const auto end = from + static_cast<std::size_t>(vertexCount_[item]);
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = from; k < end; ++k) {
    const double dx = pxd_[k] - qx, dy = pyd_[k] - qy;
    best = std::min(best, dx * dx + dy * dy);
  }
  return std::sqrt(best);
}

ApproxRun::DoubleDistanceBounds ApproxRun::DoubleBounds(double distance) const {
  return {distance * (1 - kDoubleSlack) - doubleMargin_, distance * (1 + kDoubleSlack) + doubleMargin_};
}

DistanceBounds ApproxRun::Bounds(float squared) const {
  const float d = std::sqrt(squared);
  return {d * (1 - kSlack) - margin_, d * (1 + kSlack) + margin_};
}

// The largest squared single-precision distance whose lower bound can still
// lie below bestHi; every position beyond it is no nearer.
float ApproxRun::CandidateLimit(float bestHi) const {
  const float reach = (bestHi + margin_) * (1 + 2 * kSlack);
  return reach * reach * (1 + 4 * kSlack);
}

long double ApproxRun::Exact(int i) const {
  return MeasurePathDistance(*paths_[ItemAt(i)], q_, metric_).distance;
}
