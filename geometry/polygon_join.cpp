#include "geometry/polygon_join.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/polygon_cleanup.h"
#include "geometry/primitives.h"

namespace {

// Marks every polygon whose ends meet within Epsilon as closed and snaps its
// last vertex onto its first; clears the mark on all others.
void MarkClosedLoops(CutPaths& polygons, int Epsilon) {
  for (auto& p : polygons) {
    auto& pts = p->points;
    if (SamePoint(pts.front(), pts.back(), Epsilon, 1, 1)) {
      p->closed = true;
      pts.back() = pts.front();
    } else {
      p->closed = false;
    }
  }
}

// A grid of path ends with cells twice the epsilon wide, so two ends that
// meet (closer than epsilon in x and y) lie in the same or neighbouring cells.
// Entries are never removed when a path changes: the caller checks the path's
// current ends, and every change adds entries for the new ends.
class TEndGrid {
 public:
  explicit TEndGrid(int Epsilon) : cell_(2.0L * Epsilon) {}

  // Records that the polygon in slot has an end at p.
  void Add(std::size_t slot, const TExtendedPoint& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;  // such ends meet nothing
    cells_[{Cell(p.x), Cell(p.y)}].push_back(slot);
  }

  // Calls visit(slot) for every entry in the cells around p (a slot may come
  // more than once).
  template <typename Visit>
  void ForNear(const TExtendedPoint& p, Visit&& visit) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const std::int64_t cx = Cell(p.x), cy = Cell(p.y);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find({cx + dx, cy + dy});
        if (it == cells_.end()) continue;
        for (std::size_t slot : it->second) visit(slot);
      }
  }

 private:
  struct TKey {
    std::int64_t x, y;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& k) const {
      const auto h =
          static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(k.y);
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };

  // Cell index of a coordinate, clamped so far-away coordinates share the
  // outermost cells instead of overflowing (the exact test sorts them out).
  std::int64_t Cell(long double v) const {
    constexpr long double kLimit = static_cast<long double>(std::int64_t{1} << 60);
    const long double c = std::clamp(std::floor(v / cell_), -kLimit, kLimit);
    return static_cast<std::int64_t>(c);
  }

  long double cell_;
  std::unordered_map<TKey, std::vector<std::size_t>, TKeyHash> cells_;
};

// Which join rule applies between P and Q, tested in this order.
enum TJoinRule { JR_None, JR_LastFirst, JR_FirstLast, JR_LastLast, JR_FirstFirst };

TJoinRule JoinRule(const CutPath& P, const CutPath& Q, int Epsilon) {
  const TExtendedPoint &A0 = P.points.front(), &A1 = P.points.back();
  const TExtendedPoint &B0 = Q.points.front(), &B1 = Q.points.back();
  if (SamePoint(A1, B0, Epsilon, P.FColor, Q.FColor)) return JR_LastFirst;
  if (SamePoint(B1, A0, Epsilon, P.FColor, Q.FColor)) return JR_FirstLast;
  if (SamePoint(A1, B1, Epsilon, P.FColor, Q.FColor)) return JR_LastLast;
  if (SamePoint(A0, B0, Epsilon, P.FColor, Q.FColor)) return JR_FirstFirst;
  return JR_None;
}

// One joining pass over the list. Polygons stay in their slots (a removed one
// leaves an empty slot, compacted at the end), so list order is slot order
// and "the first later polygon" is the smallest later slot that meets.
class TJoinPass {
 public:
  TJoinPass(CutPaths& polygons, int Epsilon) : polygons_(polygons), epsilon_(Epsilon), grid_(Epsilon) {
    for (std::size_t s = 0; s < polygons_.size(); ++s)
      if (!polygons_[s]->closed) IndexEnds(s);
  }

  // Runs the pass; adds the number of searches to searches. Returns whether
  // anything was joined.
  bool Run(int& searches) {
    bool joined = false;
    for (std::size_t i = 0; i < polygons_.size(); ++i) {
      while (polygons_[i] && !polygons_[i]->closed) {
        ++searches;
        const std::size_t j = FindPartner(i);
        if (j == kNone) break;
        Join(i, j);
        joined = true;
      }
    }
    std::erase_if(polygons_, [](const std::unique_ptr<CutPath>& p) { return !p; });
    return joined;
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  void IndexEnds(std::size_t s) {
    grid_.Add(s, polygons_[s]->points.front());
    grid_.Add(s, polygons_[s]->points.back());
  }

  // The first open polygon after slot i whose ends meet P's under any rule.
  std::size_t FindPartner(std::size_t i) const {
    const CutPath& P = *polygons_[i];
    std::size_t best = kNone;
    auto consider = [&](std::size_t s) {
      if (s <= i || s >= best) return;
      const auto& Q = polygons_[s];
      if (!Q || Q->closed || Q->FColor != P.FColor) return;
      if (JoinRule(P, *Q, epsilon_) != JR_None) best = s;
    };
    grid_.ForNear(P.points.front(), consider);
    grid_.ForNear(P.points.back(), consider);
    return best;
  }

  void Join(std::size_t i, std::size_t j) {
    auto& P = polygons_[i];
    auto& Q = polygons_[j];
    auto& A = P->points;
    auto& B = Q->points;
    switch (JoinRule(*P, *Q, epsilon_)) {
      case JR_LastFirst:  // P then Q
        A.insert(A.end(), B.begin() + 1, B.end());
        Q.reset();
        grid_.Add(i, A.back());
        break;
      case JR_FirstLast:  // Q then P, kept in Q's slot
        B.insert(B.end(), A.begin() + 1, A.end());
        P.reset();
        grid_.Add(j, B.back());
        break;
      case JR_LastLast:  // Q then P backwards, kept in Q's slot
        B.reserve(B.size() + A.size() - 1);
        for (std::size_t k = A.size() - 1; k > 0; --k) B.push_back(A[k - 1]);
        P.reset();
        grid_.Add(j, B.back());
        break;
      case JR_FirstFirst: {  // P backwards then Q, as a new polygon in P's slot
        auto joined = std::make_unique<CutPath>();
        joined->FColor = P->FColor;
        std::reverse(A.begin(), A.end());
        joined->points = std::move(A);
        joined->points.insert(joined->points.end(), B.begin() + 1, B.end());
        P = std::move(joined);
        Q.reset();
        IndexEnds(i);
        break;
      }
      case JR_None:
        break;
    }
  }

  CutPaths& polygons_;
  int epsilon_;
  TEndGrid grid_;
};

}  // namespace

int JoinPaths(CutPaths& polygons, int Epsilon, int minimumVector) {
  if (polygons.empty()) return 0;
  int searches = 0;
  bool joined;
  do {
    ListCleanup(polygons, minimumVector);
    MarkClosedLoops(polygons, Epsilon);
    if (Epsilon <= 0) {
      // No two ends ever meet: every open polygon searches once, in vain.
      for (const auto& p : polygons) searches += p->closed ? 0 : 1;
      joined = false;
    } else {
      joined = TJoinPass(polygons, Epsilon).Run(searches);
    }
  } while (joined);
  return searches;
}
