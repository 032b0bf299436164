/*
 * Builds the start-up log line from the mantissa width of long double, adding a warning about
 * differing command text when the type is not the extended one.
 */
#include "geometry/precision.h"

std::string PrecisionLogLine() {
  const std::string mantissa = std::to_string(std::numeric_limits<long double>::digits);
  if (kLongDoubleIsExtended)
    return "number precision: long double is the 80-bit extended type (" + mantissa + "-bit mantissa)";
  return "number precision: long double has a " + mantissa +
         "-bit mantissa, not the 80-bit extended type; the command text can differ from an x86-64 build "
         "in loop directions, joint vertices and the order of paths at equal distance";
}
