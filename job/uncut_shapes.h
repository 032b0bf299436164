#pragma once
// Shapes whose colour picks pen 8 (orange), which drives no tool: the preview
// shows them, the cut leaves them out. The user is told how many, and a job
// of nothing else is not a cut.

#include <cstddef>
#include <string>

#include "job/vertex_file.h"

struct UncutShapes {
  std::size_t shapes = 0;  // paths in the job
  std::size_t uncut = 0;   // of them, those in a colour that is never cut

  bool All() const { return shapes > 0 && uncut == shapes; }
};

// Counts over records as the passes see them (CMYK colours already replaced).
UncutShapes CountUncutShapes(const VertexRecords& records);

// The warning for the user; empty when every shape is cut.
std::string UncutShapesWarning(const UncutShapes& count);

// Why a job of only such shapes is not cut.
inline constexpr const char* kNothingToCutMessage =
    "nothing to cut: every shape's colour is nearest to orange (pen 8), which is never cut; give the "
    "shapes to cut another colour";
