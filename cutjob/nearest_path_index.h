#pragma once
// A spatial index over the paths of one greedy-ordering run. Each path has a
// list position that changes as the ordering exchanges paths; the index
// answers "which remaining path, earliest in the list, lies strictly nearer
// to q than limit?" while looking only at the part of the plane that can
// hold such a path.
//
// The index is a k-d tree over each path's bounding box (of the start point,
// or of all vertices when the distance is to the nearest vertex), every node
// knowing the smallest list position below it. Distances are the exact ones
// of PathDistance; boxes only decide where not to look.

#include <vector>

#include "cutjob/greedy_order.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"

class TNearestPathIndex {
 public:
  // paths[i] sits at list position positions[i]; all of them remain.
  TNearestPathIndex(std::vector<const TPolygonList*> paths, const std::vector<int>& positions, TGreedyMetric metric);

  void SetPosition(int item, int position);
  // The path no longer takes part in queries.
  void Remove(int item);

  // The remaining path with the smallest list position whose distance from q
  // is strictly below limit, or -1 when there is none.
  int FirstNearerThan(const TExtendedPoint& q, long double limit) const;

 private:
  struct TBox {
    long double minx, miny, maxx, maxy;
  };
  struct TNode {
    TBox box;
    int lo, hi;          // range in order_ (leaves)
    int left, right;     // children, -1 for a leaf
    int parent;
    int minPosition;     // smallest position of a remaining path below; kNone when none
  };
  static constexpr int kNone = 0x7fffffff;

  int Build(int lo, int hi, int parent);
  int LeafMinimum(int node) const;
  void Refresh(int node);
  void Search(int node, const TExtendedPoint& q, long double limit, int& bestPosition, int& bestItem) const;
  static bool Beyond(const TBox& box, const TExtendedPoint& q, long double limit);

  std::vector<const TPolygonList*> paths_;
  std::vector<int> position_;
  std::vector<bool> remaining_;
  std::vector<TBox> itemBox_;
  std::vector<int> order_;   // items grouped by leaf
  std::vector<int> leafOf_;  // item -> leaf node
  std::vector<TNode> nodes_;
  TGreedyMetric metric_;
};
