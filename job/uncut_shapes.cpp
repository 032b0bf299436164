#include "job/uncut_shapes.h"

#include "cutjob/cut_job_builder.h"

namespace {

constexpr int kUncutPen = 8;

}  // namespace

UncutShapes CountUncutShapes(const VertexRecords& records) {
  UncutShapes count;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A path starts at a move; a first record that is a segment starts one too.
    if (i != 0 && records[i].vnum != 0) continue;
    ++count.shapes;
    if (CutJobBuilder::GetPenNumber(records[i].color) == kUncutPen) ++count.uncut;
  }
  return count;
}

std::string UncutShapesWarning(const UncutShapes& count) {
  if (count.uncut == 0) return {};
  return std::to_string(count.uncut) + " of " + std::to_string(count.shapes) +
         " shapes are not cut: their colour is nearest to orange (pen 8), which is never cut";
}
