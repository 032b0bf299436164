#include "cutjob/curve_flattening.h"

#include "cutjob/job_statistics.h"
#include "settings/number_text.h"

std::string CurveToleranceWarning(const TCurveFlattening& flattening) {
  if (flattening.curves == 0 || !(flattening.tolerance > kCoarseCurveTolerance)) return {};
  return "curves are cut with a tolerance of " + ExtToStr(PlotterUnitsToMm(flattening.tolerance), 3) +
         " mm, more than 0.1 mm: small curves may come out with corners; the cutting option "
         "CurveTolerance (Curve Tolerance in the cutter properties) caps it";
}
