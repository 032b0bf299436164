#pragma once
// What a port name may hold. The name is stored as plain text on one line of
// the settings file and handed to open(2) for device and file ports, so a
// line break would split the file's structure and a NUL byte would name a
// different file.

#include <string>

// Empty when name can be stored and used as a port name; otherwise why not.
std::string StoredPortNameProblem(const std::string& name);
