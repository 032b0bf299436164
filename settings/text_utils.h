#pragma once
// Text helpers: settings-file escaping, printable rendering of port traffic
// for the log, environment expansion, paths.

#include <cstddef>
#include <string>

#include "settings/path_utils.h"  // AddBackSlash, CreatePath

// Quotes text in single quotes, escaping NUL, quotes, backslash, LF, CR and tab.
std::string EscapeIniValue(const std::string& text);
// Inverse of EscapeIniValue.
std::string UnescapeIniValue(const std::string& text);

// A byte from 32 to 126 as itself, any other as "#" + decimal code in double quotes.
std::string PrintableChar(char c);
// Run-length shortening for logs: a run of 4 or more equal bytes becomes
// " " + count + "*" + the byte.
std::string Compress(const std::string& text);
// compress, then PrintableChar on every byte.
std::string PrintableString(const std::string& text);
// Text from outside (a network reply) made safe to show, store and log:
// valid UTF-8 with every control character (C0, DEL and C1, U+0080..U+009F)
// and every byte that is not part of valid UTF-8 replaced by U+FFFD, cut
// after maxCharacters characters with "..." appended.
std::string DisplayableText(const std::string& text, std::size_t maxCharacters);
// "A".."Z" to "a".."z"; every other byte unchanged.
std::string ToLower(const std::string& text);

// Replaces every %NAME% by the value of the environment variable NAME (empty
// when unset). An unmatched "%" stays.
std::string ExpandEnvironmentVariables(const std::string& text);
