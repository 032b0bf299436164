#pragma once
// A tree of boxes for finding the boxes near a point, from which boxes can
// be taken out one at a time.
//
// Each node holds the box around the boxes below it and how many of them are
// still in; the search goes into the nearer child first and leaves out every
// node that is farther than the caller's limit or has nothing left in it, so
// a search near the point costs about the logarithm of the box count however
// many boxes have been taken out around it.

#include <cstdint>
#include <vector>

struct FloatBox {
  float minx, miny, maxx, maxy;
};

// The squared single-precision distance from (qx, qy) to box (0 inside it).
// It never exceeds the same distance to a box inside this one.
float SquaredGap(const FloatBox& box, float qx, float qy);

class BoxTree {
 public:
  // Boxes by item number; an item whose box is empty (minx > maxx) is left out.
  explicit BoxTree(const std::vector<FloatBox>& boxes);

  // Calls visit(item, squaredGap) for each item still in whose squared gap
  // from (qx, qy) is at most limit, nearer parts of the tree first. visit may
  // lower limit (it is read again before each node), and must not take items
  // out.
  template <typename Visit>
  void Search(float qx, float qy, const float& limit, Visit&& visit);

  // Takes the item out for every later search.
  void Remove(int item);

  // How many items are still in.
  int Remaining() const { return nodes_.empty() ? 0 : nodes_[0].live; }

 private:
  struct Node {
    FloatBox box;
    int first, count;  // leaf: its items in order_; inner node: count == 0
    int left, right;   // inner node: children
    int parent;
    int live;  // items still in below this node
  };
  int Build(int first, int count, int parent, const std::vector<FloatBox>& boxes);

  std::vector<Node> nodes_;
  std::vector<int> order_;        // items, grouped by leaf
  std::vector<int> leafOf_;       // per item: its leaf, -1 when left out
  std::vector<std::uint8_t> in_;  // per item: still in
  std::vector<FloatBox> boxes_;   // per item
  struct Pending {
    int node;
    float gap;
  };
  std::vector<Pending> stack_;
};

template <typename Visit>
void BoxTree::Search(float qx, float qy, const float& limit, Visit&& visit) {
  if (Remaining() == 0) return;
  stack_.clear();
  stack_.push_back({0, SquaredGap(nodes_[0].box, qx, qy)});
  while (!stack_.empty()) {
    const Pending pending = stack_.back();
    stack_.pop_back();
    const Node& node = nodes_[static_cast<std::size_t>(pending.node)];
    if (node.live == 0 || !(pending.gap <= limit)) continue;
    if (node.count > 0) {
      for (int i = node.first; i < node.first + node.count; ++i) {
        const int item = order_[static_cast<std::size_t>(i)];
        if (!in_[static_cast<std::size_t>(item)]) continue;
        const float gap = SquaredGap(boxes_[static_cast<std::size_t>(item)], qx, qy);
        if (gap <= limit) visit(item, gap);
      }
      continue;
    }
    const float left = SquaredGap(nodes_[static_cast<std::size_t>(node.left)].box, qx, qy);
    const float right = SquaredGap(nodes_[static_cast<std::size_t>(node.right)].box, qx, qy);
    // The nearer child is searched first, so it is pushed last.
    if (left <= right) {
      stack_.push_back({node.right, right});
      stack_.push_back({node.left, left});
    } else {
      stack_.push_back({node.left, left});
      stack_.push_back({node.right, right});
    }
  }
}
