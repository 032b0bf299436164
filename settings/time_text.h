#pragma once
// Time text: durations as the settings file and the messages write them.

#include <string>

// Reads "hh:mm:ss.zzz" as a day fraction; 0 for a text without ":".
double StrToTime1(const std::string& text);
// The day fraction of one second (StrToTime1("00:00:01")).
inline constexpr double kOneSecond = 1.0 / 86400.0;
