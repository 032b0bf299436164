#include "settings/path_utils.h"

#include <sys/stat.h>

std::string AddBackSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

void CreatePath(const std::string& path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/' || i == 0) continue;
    // Existing directories and failures are fine: a later write reports nothing either.
    ::mkdir(path.substr(0, i).c_str(), 0777);
  }
}
