// Number text: ExtToStr, StrToExt, TrimTrailing, RoundToEven.
// Everything here is locale-independent ("." is always the decimal point).

#include "settings/number_text.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "settings/log.h"

namespace {

constexpr long double kSmallest = 1e-10L;
constexpr long double kLargest = 1e100L;

// A long double of magnitude at least kSmallest has no binary digit below
// 2^-97, so its exact decimal expansion ends within 97 decimals. Formatting
// with more decimals only appends zeros, which the trimming removes again:
// larger requests are capped here to keep the buffer bounded.
constexpr int kMaxExactDecimals = 128;
// Sign, 101 integer digits of the clamped maximum, point, decimals, slack.
constexpr std::size_t kBufferSize = 2 + 101 + 1 + kMaxExactDecimals + 16;

thread_local bool strToExtError = false;

// std::to_chars for long double, with printf's results. LLVM's libc++ (19,
// and Apple's) converts long double through double and so loses the digits
// that make it worth having; there printf does the work, and its decimal
// point (the locale's) becomes ".".
std::to_chars_result LongDoubleToChars(char* first, char* last, long double value, std::chars_format format,
                                       int precision) {
#if defined(_LIBCPP_VERSION)
  const char* pattern = format == std::chars_format::fixed ? "%.*Lf" : "%.*Lg";
  const int n = std::snprintf(first, static_cast<std::size_t>(last - first), pattern, precision, value);
  if (n < 0 || n >= last - first) return {last, std::errc::value_too_large};
  std::string_view point = std::localeconv()->decimal_point;
  char* end = first + n;
  if (!point.empty() && point != ".") {
    if (char* at = std::search(first, end, point.begin(), point.end()); at != end) {
      *at = '.';
      end = std::copy(at + point.size(), end, at + 1);
    }
  }
  return {end, std::errc()};
#else
  return std::to_chars(first, last, value, format, precision);
#endif
}

// Fixed-point text of value with a few decimals, worked out in integers.
// The library's exact long double conversion goes through printf and is slow;
// a large job writes hundreds of thousands of such numbers. value is
// mantissa * 2^exponent exactly, so value * 10^decimals is an exact fraction
// whose rounding (to nearest, ties to even) a 128-bit integer gives exactly as
// printf's "%.*Lf" does. The result is trimmed as TrimTrailing trims. Returns
// nothing outside the range this covers.
__extension__ typedef unsigned __int128 UInt128;  // a GCC and Clang extension
constexpr int kMaxFastDecimals = 8;
constexpr long double kLargestFastValue = 1e15L;

// |value| = mantissa * 2^exponent exactly, mantissa 0 only for 0.
struct BinaryValue {
  std::uint64_t mantissa;
  int exponent;
};

BinaryValue SplitBinary(long double magnitude) {
  if constexpr (std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384) {
    // The 80-bit extended layout: a 64-bit mantissa with its integer bit,
    // then 15 bits of biased exponent. Read directly, without libm calls.
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &magnitude, sizeof bytes);
    std::uint64_t mantissa;
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
    return {mantissa, biased - 16383 - 63};
  } else {
    int exponent = 0;
    const long double fraction = std::frexp(magnitude, &exponent);  // in [0.5, 1) or 0
    return {static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
  }
}

// Appends the fixed-point text of value (already clamped) with up to
// kMaxFastDecimals decimals, trimmed; false (and nothing appended) outside
// the range this covers.
bool AppendFixedExactly(std::string& out, long double value, int decimals) {
  if (decimals < 0 || decimals > kMaxFastDecimals || !(std::fabs(value) < kLargestFastValue)) return false;
  const bool negative = std::signbit(value);
  const BinaryValue binary = SplitBinary(std::fabs(value));
  const int exponent = binary.exponent;

  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // |value| < 1e15 < 2^50, so a non-negative exponent leaves little to shift.
  UInt128 scaled = static_cast<UInt128>(binary.mantissa) * scale;  // < 2^91
  if (exponent >= 0) {
    scaled <<= exponent;
  } else if (exponent <= -100) {
    scaled = 0;  // far below half a unit of the last decimal
  } else {
    const int shift = -exponent;
    const UInt128 one = 1;
    const UInt128 remainder = scaled & ((one << shift) - 1);
    const UInt128 half = one << (shift - 1);
    scaled >>= shift;
    if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
  }

  std::uint64_t wholePart, fractionPart;
  if ((scaled >> 64) == 0) {  // the usual case, without a 128-bit division
    const auto small = static_cast<std::uint64_t>(scaled);
    wholePart = small / scale;
    fractionPart = small % scale;
  } else {
    wholePart = static_cast<std::uint64_t>(scaled / scale);
    fractionPart = static_cast<std::uint64_t>(scaled % scale);
  }
  char text[48];
  char* end = text;
  if (negative) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, wholePart).ptr;
  if (fractionPart != 0) {
    *end++ = '.';
    char* digit = end + decimals;
    for (char* p = digit; p > end;) {
      *--p = static_cast<char>('0' + fractionPart % 10);
      fractionPart /= 10;
    }
    while (digit[-1] == '0') --digit;
    end = digit;
  }
  out.append(text, end);
  return true;
}

long double Clamped(long double value) {
  if (std::fabs(value) < kSmallest) return 0;
  if (value > kLargest) return kLargest;
  if (value < -kLargest) return -kLargest;
  return value;
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Reads text as a signed decimal integer: leading blanks, one optional sign,
// then digits to the end. Returns 0 on success, otherwise the 1-based position
// of the first character that could not be read (1 for an empty text); an
// integer that would leave the range of T is unreadable at the digit that
// overflows.
template <typename T>
std::size_t ReadInteger(const std::string& text, T& result) {
  result = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return i + 1;
  // Accumulate towards the negative side, which has room for the minimum.
  T value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return i + 1;
    const T digit = c - '0';
    if (value < (std::numeric_limits<T>::min() + digit) / 10) return i + 1;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<T>::min()) return text.size();
    value = -value;
  }
  result = value;
  return 0;
}

// 10^exponent; exact where long double holds the power exactly.
long double PowerOfTen(int exponent) {
  // In 64 bits: the magnitude of INT_MIN does not fit an int.
  const long long magnitude = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
  if (magnitude > 27) return std::pow(10.0L, static_cast<long double>(exponent));
  long double power = 1;
  for (long long k = 0; k < magnitude; ++k) power *= 10;
  return exponent < 0 ? 1 / power : power;
}

// value * 10^exponent with a single rounding where the power is exact.
long double ScaleByPowerOfTen(long double value, int exponent) {
  if (value == 0 || exponent == 0) return value;
  if (exponent < 0 && exponent >= -27) return value / PowerOfTen(-exponent);
  return value * PowerOfTen(exponent);
}

std::string TrimBlanks(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::string TrimTrailing(const std::string& text) {
  std::string result = TrimBlanks(text);
  if (result.find('.') == std::string::npos) return result;
  while (!result.empty() && result.back() == '0') result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result;
}

void AppendExtToStr(std::string& out, long double value, int decimals) {
  if (decimals < 0) {
    out += "****";
    return;
  }
  if (std::isnan(value)) value = 0;
  value = Clamped(value);
  // Few decimals, the command text's case, are worked out in integers; the
  // exact decimal conversion of the library is slow for long double and
  // dominated writing a large job's command text.
  if (AppendFixedExactly(out, value, decimals)) return;
  char buffer[kBufferSize];
  const auto [end, error] = LongDoubleToChars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                              std::min(decimals, kMaxExactDecimals));
  if (error != std::errc()) {
    out += "****";
    return;
  }
  out += TrimTrailing(std::string(buffer, end));
}

std::string ExtToStr(long double value, int decimals) {
  std::string text;
  AppendExtToStr(text, value, decimals);
  return text;
}

std::string ExtToStr(long double value) {
  value = Clamped(value);
  char buffer[kBufferSize];
  const auto [end, error] =
      LongDoubleToChars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  if (error != std::errc()) return "****";
  const std::string text(buffer, end);
  // Only the mantissa is trimmed: zeros at the end of an exponent ("e+20") are
  // digits of the exponent.
  const std::size_t exponent = text.find('e');
  if (exponent == std::string::npos) return TrimTrailing(text);
  return TrimTrailing(text.substr(0, exponent)) + text.substr(exponent);
}

bool StrToExtFailed() {
  return strToExtError;
}

long double StrToExt(const std::string& text) {
  strToExtError = false;

  std::size_t exponentAt = text.find('e');
  if (exponentAt == std::string::npos) exponentAt = text.find('E');
  const std::string mantissa = text.substr(0, exponentAt);
  const std::string exponentText =
      exponentAt == std::string::npos ? std::string() : text.substr(exponentAt + 1);

  int sign = 1;
  bool inFraction = false;
  std::string integerText;
  std::string fractionText;
  for (char c : mantissa) {
    if (c == '-') {
      sign = -sign;
    } else if (c == '.' || c == ',') {
      inFraction = true;
    } else {
      (inFraction ? fractionText : integerText) += c;
    }
  }

  std::int64_t integerPart = 0;
  const std::size_t integerError = ReadInteger(integerText, integerPart);
  if (integerError != 0 && !integerText.empty()) strToExtError = true;
  std::int64_t fractionPart = 0;
  const std::size_t fractionError = ReadInteger(fractionText, fractionPart);
  if (fractionError != 0 && !fractionText.empty()) strToExtError = true;

  // Any fraction text longer than a few dozen characters has overflowed the
  // reader or holds only zeros; the cap keeps the count within int range.
  const int fractionDigits = static_cast<int>(std::min<std::size_t>(fractionText.size(), 5000));
  long double value = sign * (static_cast<long double>(integerPart) +
                              ScaleByPowerOfTen(static_cast<long double>(fractionPart), -fractionDigits));

  std::size_t exponentError = 0;
  if (!exponentText.empty()) {
    std::int32_t exponent = 0;
    exponentError = ReadInteger(exponentText, exponent);
    if (exponentError != 0) strToExtError = true;
    value = ScaleByPowerOfTen(value, exponent);
  }

  if (strToExtError) {
    Logout().AddToLog("strtoext: error:*" + mantissa + "* result = " + ExtToStr(value) + "\r" +
                          " before decimal = *" + integerText + "* after decimal *" + fractionText +
                          "* exponent *" + exponentText + "*" + "\r" + " aerr " +
                          std::to_string(fractionError) + " berr " + std::to_string(integerError) + " eerr " +
                          std::to_string(exponentError),
                      true, true);
  }
  return value;
}

long double RoundToEven(long double value) {
  if (!std::isfinite(value)) return value;
  long double whole = std::floor(value);
  const long double rest = value - whole;
  if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  return whole;
}
