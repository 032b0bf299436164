#include "cutjob/nearest_path_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cutjob/ordering.h"

namespace {

constexpr int kLeafSize = 8;
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// Comparisons written so that NaN coordinates never widen a box: a path whose
// distance is NaN can never be nearer than anything, so it need not be found.
void Include(long double& lo, long double& hi, long double v) {
  if (v < lo) lo = v;
  if (v > hi) hi = v;
}

// A sort key that keeps the splitting order total even for NaN.
long double Key(long double v) { return std::isnan(v) ? 0 : v; }

}  // namespace

TNearestPathIndex::TNearestPathIndex(std::vector<const TPolygonList*> paths, const std::vector<int>& positions,
                                     TGreedyMetric metric)
    : paths_(std::move(paths)), position_(positions), remaining_(paths_.size(), true), metric_(metric) {
  const int count = static_cast<int>(paths_.size());
  itemBox_.resize(paths_.size());
  for (int i = 0; i < count; ++i) {
    TBox box{kInf, kInf, -kInf, -kInf};
    const TPolygonList& path = *paths_[i];
    if (!path.points.empty()) {
      if (metric_ == GM_ClosestVertex && path.closed) {
        for (const auto& p : path.points) {
          Include(box.minx, box.maxx, p.x);
          Include(box.miny, box.maxy, p.y);
        }
      } else {
        const TExtendedPoint& p = CutStartPoint(path);
        Include(box.minx, box.maxx, p.x);
        Include(box.miny, box.maxy, p.y);
      }
    }
    itemBox_[i] = box;
  }
  order_.resize(paths_.size());
  for (int i = 0; i < count; ++i) order_[i] = i;
  leafOf_.assign(paths_.size(), -1);
  nodes_.reserve(2 * paths_.size() / kLeafSize + 2);
  if (count > 0) Build(0, count, -1);
}

int TNearestPathIndex::Build(int lo, int hi, int parent) {
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back({{kInf, kInf, -kInf, -kInf}, lo, hi, -1, -1, parent, kNone});
  TBox box{kInf, kInf, -kInf, -kInf};
  long double cminx = kInf, cminy = kInf, cmaxx = -kInf, cmaxy = -kInf;
  for (int k = lo; k < hi; ++k) {
    const TBox& b = itemBox_[order_[k]];
    Include(box.minx, box.maxx, b.minx);
    Include(box.minx, box.maxx, b.maxx);
    Include(box.miny, box.maxy, b.miny);
    Include(box.miny, box.maxy, b.maxy);
    Include(cminx, cmaxx, Key((b.minx + b.maxx) / 2));
    Include(cminy, cmaxy, Key((b.miny + b.maxy) / 2));
  }
  nodes_[id].box = box;
  if (hi - lo <= kLeafSize) {
    for (int k = lo; k < hi; ++k) leafOf_[order_[k]] = id;
    nodes_[id].minPosition = LeafMinimum(id);
    return id;
  }
  const bool alongX = !(cmaxy - cminy > cmaxx - cminx);
  const int mid = lo + (hi - lo) / 2;
  std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi, [&](int a, int b) {
    const TBox& ba = itemBox_[a];
    const TBox& bb = itemBox_[b];
    return alongX ? Key((ba.minx + ba.maxx) / 2) < Key((bb.minx + bb.maxx) / 2)
                  : Key((ba.miny + ba.maxy) / 2) < Key((bb.miny + bb.maxy) / 2);
  });
  const int left = Build(lo, mid, id);
  const int right = Build(mid, hi, id);
  nodes_[id].left = left;
  nodes_[id].right = right;
  nodes_[id].minPosition = std::min(nodes_[left].minPosition, nodes_[right].minPosition);
  return id;
}

int TNearestPathIndex::LeafMinimum(int node) const {
  const TNode& leaf = nodes_[node];
  int best = kNone;
  for (int k = leaf.lo; k < leaf.hi; ++k) {
    const int item = order_[k];
    if (remaining_[item]) best = std::min(best, position_[item]);
  }
  return best;
}

// Recomputes a leaf's smallest position and carries the change up the tree.
void TNearestPathIndex::Refresh(int node) {
  nodes_[node].minPosition = LeafMinimum(node);
  for (int up = nodes_[node].parent; up >= 0; up = nodes_[up].parent) {
    TNode& n = nodes_[up];
    const int value = std::min(nodes_[n.left].minPosition, nodes_[n.right].minPosition);
    if (value == n.minPosition) break;
    n.minPosition = value;
  }
}

void TNearestPathIndex::SetPosition(int item, int position) {
  position_[item] = position;
  Refresh(leafOf_[item]);
}

void TNearestPathIndex::Remove(int item) {
  remaining_[item] = false;
  Refresh(leafOf_[item]);
}

// True when every point of box is at least limit away from q, so nothing in it
// can be strictly nearer. The bound is computed with the same operations as a
// point distance and rounding is monotonic, so a point's distance is never
// below the box's; the small margin only guards that argument.
bool TNearestPathIndex::Beyond(const TBox& box, const TExtendedPoint& q, long double limit) {
  long double dx = 0, dy = 0;
  if (q.x < box.minx) dx = box.minx - q.x;
  else if (q.x > box.maxx) dx = q.x - box.maxx;
  if (q.y < box.miny) dy = box.miny - q.y;
  else if (q.y > box.maxy) dy = q.y - box.maxy;
  const long double bound = std::sqrt(dx * dx + dy * dy);
  return bound > limit * (1 + 1e-12L);
}

void TNearestPathIndex::Search(int node, const TExtendedPoint& q, long double limit, int& bestPosition,
                               int& bestItem) const {
  const TNode& n = nodes_[node];
  if (n.minPosition >= bestPosition || Beyond(n.box, q, limit)) return;
  if (n.left < 0) {
    for (int k = n.lo; k < n.hi; ++k) {
      const int item = order_[k];
      if (!remaining_[item] || position_[item] >= bestPosition || Beyond(itemBox_[item], q, limit)) continue;
      if (PathDistance(*paths_[item], q, metric_).distance < limit) {
        bestPosition = position_[item];
        bestItem = item;
      }
    }
    return;
  }
  int first = n.left, second = n.right;
  if (nodes_[second].minPosition < nodes_[first].minPosition) std::swap(first, second);
  Search(first, q, limit, bestPosition, bestItem);
  Search(second, q, limit, bestPosition, bestItem);
}

int TNearestPathIndex::FirstNearerThan(const TExtendedPoint& q, long double limit) const {
  int bestPosition = kNone;
  int bestItem = -1;
  if (!nodes_.empty()) Search(0, q, limit, bestPosition, bestItem);
  return bestItem;
}
