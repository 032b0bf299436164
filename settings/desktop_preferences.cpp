#include "settings/desktop_preferences.h"

#include "settings/ini_file.h"

DesktopPreferences LoadDesktopPreferences(const TIniFile& ini) {
  DesktopPreferences preferences;
  preferences.keepWindowAfterCut = ini.ReadBool(DESKTOP_SECTION, kKeepWindowAfterCutKey, false);
  return preferences;
}

DesktopPreferences LoadDesktopPreferences(const std::string& settingsFile) {
  return LoadDesktopPreferences(TIniFile(settingsFile));
}

void SaveDesktopPreferences(TIniFile& ini, const DesktopPreferences& preferences) {
  if (preferences == DesktopPreferences{} && !ini.SectionExists(DESKTOP_SECTION)) return;
  ini.WriteBool(DESKTOP_SECTION, kKeepWindowAfterCutKey, preferences.keepWindowAfterCut);
}

bool SaveDesktopPreferences(const std::string& settingsFile, const DesktopPreferences& preferences,
                            std::string& error) {
  TIniFile ini(settingsFile);
  if (!ini.LoadError().empty()) {
    // Writing now would drop whatever else the unreadable file holds.
    error = ini.LoadError();
    return false;
  }
  SaveDesktopPreferences(ini, preferences);
  return ini.UpdateFile(error);
}
