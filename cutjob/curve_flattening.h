#pragma once
// The tolerance a cut job's curves are flattened with, as the user sees it:
// in plotter units of the command text (after the job's scale). By default
// it grows with the job, so the small curves of a large job can come out as
// corners; the cutting option CurveTolerance caps it.

#include <cstddef>
#include <string>

struct TCurveFlattening {
  long double tolerance = 0;  // plotter units of the command text
  std::size_t curves = 0;     // curves it was applied to
};

// Curves flattened coarser than this (0.1 mm) are worth a warning.
inline constexpr long double kCoarseCurveTolerance = 4;

// The warning for a job with curves flattened coarser than
// kCoarseCurveTolerance; empty otherwise.
std::string CurveToleranceWarning(const TCurveFlattening& flattening);
