/*
 * Builds a bounding-box hierarchy over the well-formed boxes by recursive median splits and
 * records each item's leaf. Remove then marks an item gone and lowers the live count of every node
 * from its leaf up to the root.
 */
#include "cutjob/box_tree.h"

#include <algorithm>

namespace {

// Boxes per leaf: few enough that a leaf is checked quickly, enough that the
// tree stays small.
constexpr int kLeafSize = 8;

FloatBox Around(const FloatBox& a, const FloatBox& b) {
  return {std::min(a.minx, b.minx), std::min(a.miny, b.miny), std::max(a.maxx, b.maxx),
          std::max(a.maxy, b.maxy)};
}

}  // namespace

// Squared distance from (qx, qy) to the box, zero inside: box [0,2]×[0,2] and q (5, 1) give 3² +
// 0² = 9.
float SquaredGap(const FloatBox& box, float qx, float qy) {
  const float cx = std::max(box.minx - qx, 0.0f) + std::max(qx - box.maxx, 0.0f);
  const float cy = std::max(box.miny - qy, 0.0f) + std::max(qy - box.maxy, 0.0f);
  return cx * cx + cy * cy;
}

BoxTree::BoxTree(const std::vector<FloatBox>& boxes)
    : leafOf_(boxes.size(), -1), in_(boxes.size(), 0), boxes_(boxes) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // A box that is inverted or holds a NaN fails this test, so it stays unfiled with leafOf_ -1
    // and in_ 0.
    if (boxes[i].minx <= boxes[i].maxx && boxes[i].miny <= boxes[i].maxy)
      order_.push_back(static_cast<int>(i));
  }
  if (order_.empty()) return;
  nodes_.reserve(2 * order_.size() / kLeafSize + 2);
  Build(0, static_cast<int>(order_.size()), -1, boxes);
}

int BoxTree::Build(int first, int count, int parent, const std::vector<FloatBox>& boxes) {
  const int index = static_cast<int>(nodes_.size());
  // The node is pushed before recursing to fix its index, then written back through that index,
  // because recursive pushes can reallocate nodes_.
  nodes_.push_back({});
  auto begin = order_.begin() + first, end = begin + count;
  FloatBox box = boxes[static_cast<std::size_t>(*begin)];
  // min + max is twice the centre, which orders boxes the same way without a division.
  FloatBox centres{box.minx + box.maxx, box.miny + box.maxy, box.minx + box.maxx, box.miny + box.maxy};
  for (auto it = begin + 1; it != end; ++it) {
    const FloatBox& b = boxes[static_cast<std::size_t>(*it)];
    box = Around(box, b);
    const float cx = b.minx + b.maxx, cy = b.miny + b.maxy;
    centres = Around(centres, {cx, cy, cx, cy});
  }
  // live starts at count, the number of boxes under the node; an inner node's count is then
  // zeroed, so only leaves own a range of order_.
  Node node{box, first, count, -1, -1, parent, count};
  if (count > kLeafSize) {
    // Split at the median centre along the longer side of the centres.
    const bool alongX = centres.maxx - centres.minx >= centres.maxy - centres.miny;
    const int half = count / 2;
    // Ties fall back to item index for a fixed order; 20 boxes split into 10 and 10, then into
    // leaves of 5.
    std::nth_element(begin, begin + half, end, [&](int a, int b) {
      const FloatBox &ba = boxes[static_cast<std::size_t>(a)], &bb = boxes[static_cast<std::size_t>(b)];
      const float ca = alongX ? ba.minx + ba.maxx : ba.miny + ba.maxy;
      const float cb = alongX ? bb.minx + bb.maxx : bb.miny + bb.maxy;
      return ca < cb || (ca == cb && a < b);
    });
    node.count = 0;
    node.left = Build(first, half, index, boxes);
    node.right = Build(first + half, count - half, index, boxes);
  } else {
    for (auto it = begin; it != end; ++it) {
      leafOf_[static_cast<std::size_t>(*it)] = index;
      in_[static_cast<std::size_t>(*it)] = 1;
    }
  }
  nodes_[static_cast<std::size_t>(index)] = node;
  return index;
}

void BoxTree::Remove(int item) {
  const auto at = static_cast<std::size_t>(item);
  // A repeated Remove, or one of a box never filed, changes nothing.
  if (!in_[at]) return;
  in_[at] = 0;
  for (int node = leafOf_[at]; node >= 0; node = nodes_[static_cast<std::size_t>(node)].parent)
    --nodes_[static_cast<std::size_t>(node)].live;
}
