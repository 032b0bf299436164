/*
 * Builds the material-flow picture names from an origin corner and finds the folder that holds
 * them. Candidate folders are tried in a fixed order, and only the upper-left picture is tested in
 * each.
 */
#include "desktop/material_flow.h"

#include <filesystem>
#include <system_error>

std::string OriginCode(OriginCorner origin) {
  switch (origin) {
    case OlUl:
      return "ul";
    case OlLl:
      return "ll";
    case OlUr:
      return "ur";
    case OlLr:
      return "lr";
  }
  // Reached only for a value outside the four enumerators; such a value falls back to lower left.
  return "ll";
}

std::string MaterialFlowFileName(const std::string& programDir, OriginCorner origin) {
  std::string dir = programDir;
  // An empty programDir gives a bare name, relative to the current folder.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "MaterialFlow " + OriginCode(origin) + ".bmp";
}

std::string MaterialFlowFolder(const std::string& programDir) {
  const std::string installed = programDir + "/../share/orvexprint";
  const std::string bundled = programDir + "/../Resources";  // a macOS app bundle's Contents/MacOS
  for (const std::string& dir : {programDir, installed, bundled}) {
    std::error_code error;
    // The error_code overload keeps an unreadable path from throwing; it then counts as absent.
    if (std::filesystem::is_regular_file(MaterialFlowFileName(dir, OlUl), error)) return dir;
  }
  return programDir;
}
