/*
 * Builds the warning for coarse curve flattening, giving deviation and tolerance in millimetres
 * with three decimals.
 */
#include "cutjob/curve_flattening.h"

#include "cutjob/job_statistics.h"
#include "settings/number_text.h"

std::string CurveToleranceWarning(const CurveFlattening& flattening) {
  // The negated comparison also gives no warning when deviation is not a number.
  if (flattening.curves == 0 || !(flattening.deviation > kCoarseCurveTolerance)) return {};
  return "curves are cut up to " + ExtToStr(PlotterUnitsToMm(flattening.deviation), 3) +
         " mm off their true line, more than 0.1 mm (curve tolerance " +
         ExtToStr(PlotterUnitsToMm(flattening.tolerance), 3) +
         " mm): small curves may come out with corners; the cutting option CurveTolerance (Curve Tolerance "
         "in "
         "the cutter properties) caps it";
}
