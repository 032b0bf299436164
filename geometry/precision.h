#pragma once
// Whether long double is the 80-bit extended type (64-bit mantissa, 15-bit
// exponent) that the geometry is computed in on x86-64.
//
// The command text is compared byte for byte between builds. Where long
// double is narrower (plain double on ARM64 macOS and Windows) or wider
// (128-bit quad on some other targets), the rounding of the geometry differs:
// the direction of ill-conditioned loops, a few joint vertices and the order
// of paths at equal distance can then come out differently. The program still
// works there; the build says so and every start writes it to the log.

#include <limits>
#include <string>

inline constexpr bool kLongDoubleIsExtended =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384;

// The start-up log line about the precision of long double.
std::string PrecisionLogLine();
