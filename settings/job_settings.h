#pragma once
// What a preview or cut is built with, as one value. The session makes it
// once from the settings object for each job (JobSettingsOf in
// settings/app_settings.h) and hands it down as const: no job changes or
// saves it. What a cut corrects comes back separately
// (cutjob/settings_corrections.h).

#include <string>

#include "settings/cutter_settings.h"
#include "settings/cutting_options.h"
#include "settings/settings_fields.h"

class AppSettings;

// How the preview turns the artwork: the mirror bits, and the rotation the
// origin corner and the rotation bits make (AppSettings::GetRot). The cut
// applies the record's bits itself.
struct PlacementSettings {
  bool mirrorX = false;
  bool mirrorY = false;
  int rotation = 0;  // 0, 90, 180 or 270 degrees
};

struct JobSettings {
  CutterSettings record = DefaultCutterSettings();
  CuttingOptions cutting;
  PlacementSettings placement;
  std::string fileName;  // the vertex file or drawing to read
};

// The settings a job of settings is built with: its record, options,
// preview placement and vertex file name.
JobSettings JobSettingsOf(const AppSettings& settings);
