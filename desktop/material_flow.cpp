#include "desktop/material_flow.h"

#include <filesystem>
#include <system_error>

std::string OriginCode(TOriginLocation origin) {
  switch (origin) {
    case OL_UL:
      return "ul";
    case OL_LL:
      return "ll";
    case OL_UR:
      return "ur";
    case OL_LR:
      return "lr";
  }
  return "ll";
}

std::string MaterialFlowFileName(const std::string& programDir, TOriginLocation origin) {
  std::string dir = programDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "MaterialFlow " + OriginCode(origin) + ".bmp";
}

std::string MaterialFlowFolder(const std::string& programDir) {
  const std::string installed = programDir + "/../share/orvexprint";
  const std::string bundled = programDir + "/../Resources";  // a macOS app bundle's Contents/MacOS
  for (const std::string& dir : {programDir, installed, bundled}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(MaterialFlowFileName(dir, OL_UL), error)) return dir;
  }
  return programDir;
}
