// Time text: the "hh:mm:ss.zzz" day fractions the settings file and the
// messages use.

#include "settings/time_text.h"

namespace {

// Leading decimal digits of text as a number (0 when there are none). Only
// well-formed constants reach this; absurd lengths saturate.
long long LeadingDigits(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (value < 100000000000000LL) value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

double StrToTime1(const std::string& text) {
  const std::size_t firstColon = text.find(':');
  if (firstColon == std::string::npos) return 0;
  double seconds = static_cast<double>(LeadingDigits(text.substr(0, firstColon))) * 3600;

  const std::string rest = text.substr(firstColon + 1);
  const std::size_t secondColon = rest.find(':');
  if (secondColon == std::string::npos) return seconds / 86400;
  seconds += static_cast<double>(LeadingDigits(rest.substr(0, secondColon))) * 60;

  const std::string secondsText = rest.substr(secondColon + 1);
  const std::size_t point = secondsText.find('.');
  seconds += static_cast<double>(LeadingDigits(secondsText.substr(0, point)));
  const std::string digits = point == std::string::npos ? std::string() : secondsText.substr(point + 1);
  const double fraction = static_cast<double>(LeadingDigits(digits));
  if (digits.size() <= 1) {
    seconds += fraction / 10;
  } else if (digits.size() == 2) {
    seconds += fraction / 100;
  } else {
    seconds += fraction / 1000;
  }
  return seconds / 86400;
}
