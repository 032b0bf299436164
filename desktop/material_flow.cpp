#include "desktop/material_flow.h"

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
