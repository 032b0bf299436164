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

Result SaveDesktopPreferences(const std::string& settingsFile, const DesktopPreferences& preferences) {
  TIniFile ini(settingsFile);
  // Writing now would drop whatever else the unreadable file holds.
  if (!ini.LoadError().empty()) return Result::Failure(ini.LoadError());
  SaveDesktopPreferences(ini, preferences);
  return ini.UpdateFile();
}
