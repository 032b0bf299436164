#pragma once
// Path helpers the log needs at the lowest layer; settings/text_utils.h
// offers them to the rest of the program.

#include <string>

// Appends "/" to a non-empty text that does not already end in "/".
std::string AddBackSlash(const std::string& path);

// Creates every directory along path that is followed by a "/" (a last
// component without "/" is not created). Existing directories and failures
// are ignored.
void CreatePath(const std::string& path);
