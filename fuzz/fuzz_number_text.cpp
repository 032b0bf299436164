// The number text routines against a straightforward reference:
// - ExtToStr(value, decimals) against printf's "%18.<decimals>Lf" after the
//   documented clamping, trimmed as TrimTrailing trims;
// - StrToExt(text) against a reference reader built on strtoll and powl,
//   value and error flag;
// - the general form read back by StrToExt gives the value again.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input_file.h"
#include "settings/number_text.h"

namespace {

std::string ReferenceTrim(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string ReferenceFixed(long double v, int decimals) {
  if (std::isnan(v)) v = 0;
  if (std::fabs(v) < 1e-10L) v = 0;
  if (v > 1e100L) v = 1e100L;
  if (v < -1e100L) v = -1e100L;
  std::vector<char> buffer(512);
  const int n = std::snprintf(buffer.data(), buffer.size(), "%18.*Lf", decimals, v);
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) FuzzFailure("reference buffer too small");
  return ReferenceTrim(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

// A signed decimal integer as the reader takes it: blanks or tabs, one sign,
// then only digits. False when the text is not one or leaves the range.
bool ReferenceInteger(const std::string& text, long long& value, long long lowest, long long highest) {
  value = 0;
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i >= text.size() || text.find_first_not_of("0123456789", i) != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lowest || v > highest) return false;
  value = v;
  return true;
}

struct ReferenceRead {
  long double value = 0;
  bool error = false;
};

ReferenceRead ReferenceStrToExt(const std::string& text) {
  ReferenceRead r;
  std::size_t e = text.find('e');
  if (e == std::string::npos) e = text.find('E');
  const std::string mantissa = text.substr(0, e);
  const std::string exponentText = e == std::string::npos ? "" : text.substr(e + 1);
  int sign = 1;
  bool fraction = false;
  std::string integerText, fractionText;
  for (char c : mantissa) {
    if (c == '-')
      sign = -sign;
    else if (c == '.' || c == ',')
      fraction = true;
    else
      (fraction ? fractionText : integerText) += c;
  }
  long long i = 0, f = 0;
  if (!ReferenceInteger(integerText, i, INT64_MIN, INT64_MAX) && !integerText.empty()) r.error = true;
  if (!ReferenceInteger(fractionText, f, INT64_MIN, INT64_MAX) && !fractionText.empty()) r.error = true;
  r.value =
      sign * (static_cast<long double>(i) +
              static_cast<long double>(f) * powl(10.0L, -static_cast<long double>(fractionText.size())));
  if (!exponentText.empty()) {
    long long x = 0;
    if (!ReferenceInteger(exponentText, x, INT32_MIN, INT32_MAX)) r.error = true;
    if (r.value != 0) r.value *= powl(10.0L, static_cast<long double>(x));
  }
  return r;
}

// Equal within a few units of rounding, where both lie in the normal range.
bool Close(long double a, long double b) {
  if (a == b) return true;
  const long double big = 1e4900L, small = 1e-4900L;
  if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > big || std::fabs(b) > big)
    return std::fabs(a) > big && std::fabs(b) > big;
  if (std::fabs(a) < small || std::fabs(b) < small) return std::fabs(a) < small && std::fabs(b) < small;
  return std::fabs(a - b) <= 1e-15L * std::fabs(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: the decimals for the fixed form; the rest: a text, and when
  // it is exactly 10 bytes also an 80-bit value.
  const int decimals = data[0] % 160;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const long double read = StrToExt(text);
  const bool failed = StrToExtFailed();
  const ReferenceRead expected = ReferenceStrToExt(text);
  if (failed != expected.error)
    FuzzFailure("StrToExt error flag differs from the reference for '" + text + "'");
  if (!Close(read, expected.value))
    FuzzFailure("StrToExt value differs from the reference for '" + text + "'");

  std::vector<long double> values{read};
  if (text.size() == 10) {
    long double raw = 0;
    std::memcpy(&raw, text.data(), 10);
    values.push_back(raw);
  }
  for (long double v : values) {
    const std::string fixed = ExtToStr(v, decimals);
    if (fixed != ReferenceFixed(v, decimals))
      FuzzFailure("ExtToStr fixed form differs from printf: " + fixed);

    if (std::isnan(v)) continue;  // the general form writes NaN as printf does
    const std::string general = ExtToStr(v);
    const long double back = StrToExt(general);
    if (StrToExtFailed()) FuzzFailure("the general form does not read back: " + general);
    long double clamped = std::isnan(v) ? 0 : v;
    if (std::fabs(clamped) < 1e-10L) clamped = 0;
    if (clamped > 1e100L) clamped = 1e100L;
    if (clamped < -1e100L) clamped = -1e100L;
    if (!(std::fabs(back - clamped) <= 1e-15L * std::fabs(clamped)))
      FuzzFailure("general form " + general + " reads back as another value");
  }
  return 0;
}
