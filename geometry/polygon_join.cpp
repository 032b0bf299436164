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
void MarkClosedLoops(CutPaths& polygons, int epsilon) {
  for (auto& p : polygons) {
    auto& pts = p->points;
    if (SamePoint(pts.front(), pts.back(), epsilon, 1, 1)) {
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
class EndGrid {
 public:
  explicit EndGrid(int epsilon) : cell_(2.0L * epsilon) {}

  // Records that the polygon in slot has an end at p.
  void Add(std::size_t slot, const ExtendedPoint& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;  // such ends meet nothing
    cells_[{Cell(p.x), Cell(p.y)}].push_back(slot);
  }

  // Calls visit(slot) for every entry in the cells around p (a slot may come
  // more than once).
  template <typename Visit>
  void ForNear(const ExtendedPoint& p, Visit&& visit) const {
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
  struct Key {
    std::int64_t x, y;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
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
  std::unordered_map<Key, std::vector<std::size_t>, KeyHash> cells_;
};

// Which join rule applies between P and Q, tested in this order.
enum JoinKind { JrNone, JrLastFirst, JrFirstLast, JrLastLast, JrFirstFirst };

JoinKind JoinRule(const CutPath& p, const CutPath& q, int epsilon) {
  const ExtendedPoint &a0 = p.points.front(), &a1 = p.points.back();
  const ExtendedPoint &b0 = q.points.front(), &b1 = q.points.back();
  if (SamePoint(a1, b0, epsilon, p.color, q.color)) return JrLastFirst;
  if (SamePoint(b1, a0, epsilon, p.color, q.color)) return JrFirstLast;
  if (SamePoint(a1, b1, epsilon, p.color, q.color)) return JrLastLast;
  if (SamePoint(a0, b0, epsilon, p.color, q.color)) return JrFirstFirst;
  return JrNone;
}

// One joining pass over the list. Polygons stay in their slots (a removed one
// leaves an empty slot, compacted at the end), so list order is slot order
// and "the first later polygon" is the smallest later slot that meets.
class JoinPass {
 public:
  JoinPass(CutPaths& polygons, int epsilon) : polygons_(polygons), epsilon_(epsilon), grid_(epsilon) {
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
    const CutPath& p = *polygons_[i];
    std::size_t best = kNone;
    auto consider = [&](std::size_t s) {
      if (s <= i || s >= best) return;
      const auto& q = polygons_[s];
      if (!q || q->closed || q->color != p.color) return;
      if (JoinRule(p, *q, epsilon_) != JrNone) best = s;
    };
    grid_.ForNear(p.points.front(), consider);
    grid_.ForNear(p.points.back(), consider);
    return best;
  }

  void Join(std::size_t i, std::size_t j) {
    auto& p = polygons_[i];
    auto& q = polygons_[j];
    auto& a = p->points;
    auto& b = q->points;
    switch (JoinRule(*p, *q, epsilon_)) {
      case JrLastFirst:  // P then Q
        a.insert(a.end(), b.begin() + 1, b.end());
        q.reset();
        grid_.Add(i, a.back());
        break;
      case JrFirstLast:  // Q then P, kept in Q's slot
        b.insert(b.end(), a.begin() + 1, a.end());
        p.reset();
        grid_.Add(j, b.back());
        break;
      case JrLastLast:  // Q then P backwards, kept in Q's slot
        b.reserve(b.size() + a.size() - 1);
        for (std::size_t k = a.size() - 1; k > 0; --k) b.push_back(a[k - 1]);
        p.reset();
        grid_.Add(j, b.back());
        break;
      case JrFirstFirst: {  // P backwards then Q, as a new polygon in P's slot
        auto joined = std::make_unique<CutPath>();
        joined->color = p->color;
        std::reverse(a.begin(), a.end());
        joined->points = std::move(a);
        joined->points.insert(joined->points.end(), b.begin() + 1, b.end());
        p = std::move(joined);
        q.reset();
        IndexEnds(i);
        break;
      }
      case JrNone:
        break;
    }
  }

  CutPaths& polygons_;
  int epsilon_;
  EndGrid grid_;
};

}  // namespace

int JoinPaths(CutPaths& polygons, int epsilon, int minimumVector) {
  if (polygons.empty()) return 0;
  int searches = 0;
  bool joined;
  do {
    ListCleanup(polygons, minimumVector);
    MarkClosedLoops(polygons, epsilon);
    if (epsilon <= 0) {
      // No two ends ever meet: every open polygon searches once, in vain.
      for (const auto& p : polygons) searches += p->closed ? 0 : 1;
      joined = false;
    } else {
      joined = JoinPass(polygons, epsilon).Run(searches);
    }
  } while (joined);
  return searches;
}
