#pragma once
// How a cut job's curves were flattened, as the user sees it: in plotter
// units of the command text (after the job's scale). By default the
// tolerance grows with the job, so the small curves of a large job can come
// out as corners; the cutting option CurveTolerance caps it. The tolerance
// sets the segments' length; how far they really stray from the curves is
// measured as they are made.

#include <cstddef>
#include <string>

struct CurveFlattening {
  long double tolerance = 0;  // plotter units of the command text
  std::size_t curves = 0;     // curves it was applied to
  // The largest distance between a curve and the segments cut for it,
  // plotter units of the command text (before rounding to whole units).
  long double deviation = 0;
};

// Curves cut further than this (0.1 mm) from their true line are worth a
// warning.
inline constexpr long double kCoarseCurveTolerance = 4;

// The warning for a job whose curves are cut further than
// kCoarseCurveTolerance from their true line; empty otherwise.
std::string CurveToleranceWarning(const CurveFlattening& flattening);
