/*
 * Rejects port names holding a NUL byte or a line break, returning the reason, else empty.
 */
#include "settings/port_name.h"

std::string StoredPortNameProblem(const std::string& name) {
  if (name.find('\0') != std::string::npos) return "a port name cannot contain a NUL byte";
  if (name.find_first_of("\r\n") != std::string::npos) return "a port name cannot contain a line break";
  return "";
}
