#pragma once
// The material-flow pictures beside the program: "MaterialFlow " + the origin
// code ("ul", "ll", "ur", "lr") + ".bmp". One is shown for two seconds before
// each preview.

#include <string>

#include "settings/cutter_settings.h"

// "ul", "ll", "ur" or "lr".
std::string OriginCode(OriginCorner origin);
// The picture for origin in the folder programDir.
std::string MaterialFlowFileName(const std::string& programDir, OriginCorner origin);
// The folder that holds the pictures for a program in programDir: the
// program's own folder (a build tree) when they lie there, else the
// installed data folder programDir/../share/orvexprint when they lie there,
// else an app bundle's resources programDir/../Resources (macOS) when they
// lie there, else the program's folder (whose missing picture is then reported).
std::string MaterialFlowFolder(const std::string& programDir);
