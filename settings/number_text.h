#pragma once
// Locale-independent number text: "." is always the decimal separator, whatever
// the process locale, because the text feeds the cutter command stream, which
// is compared byte for byte.

#include <string>

// Fixed-point text with the given number of decimals, then trimmed: padding,
// trailing zeros after the point and a trailing point go. NaN and magnitudes
// below 1e-10 are 0, values are clamped to +-1e100; "****" when the text
// cannot be made (a negative decimals count).
std::string ExtToStr(long double value, int decimals);
// The same text appended to out, for writers of long texts.
void AppendExtToStr(std::string& out, long double value, int decimals);

// General form with 17 significant digits, trimmed like the fixed form.
std::string ExtToStr(long double value);

// Tolerant number reader: "." or "," as decimal separator, any number of "-"
// anywhere in the mantissa (each flips the sign), exponent after "e" or "E".
// Never fails: an unreadable part counts 0, raises the error flag below and
// writes one line to the process log. Exponents outside -100..100 are
// computed directly (std::pow); a result beyond the range of long double
// saturates to +-infinity or 0 as the arithmetic gives it.
long double StrToExt(const std::string& text);
// Whether the last StrToExt on this thread met a part it could not read.
bool StrToExtFailed();

// Trims white space at both ends; a text holding "." then loses trailing
// zeros and finally one trailing ".".
std::string TrimTrailing(const std::string& text);

// Rounds to the nearest whole number, ties to the even neighbour.
long double RoundToEven(long double value);
