/*
 * Reads and writes the desktop preferences as keys of their own section of the settings file. The
 * path overloads open the file first; saving through a path refuses a file that failed to load,
 * then writes the section and rewrites the file.
 */
#include "settings/desktop_preferences.h"

#include "settings/ini_file.h"

DesktopPreferences LoadDesktopPreferences(const IniFile& ini) {
  DesktopPreferences preferences;
  preferences.keepWindowAfterCut = ini.ReadBool(kDesktopSection, kKeepWindowAfterCutKey, false);
  return preferences;
}

DesktopPreferences LoadDesktopPreferences(const std::string& settingsFile) {
  return LoadDesktopPreferences(IniFile(settingsFile));
}

void SaveDesktopPreferences(IniFile& ini, const DesktopPreferences& preferences) {
  // With every preference at its default and no section yet, nothing is written, so an untouched
  // settings file gains no desktop section.
  if (preferences == DesktopPreferences{} && !ini.SectionExists(kDesktopSection)) return;
  ini.WriteBool(kDesktopSection, kKeepWindowAfterCutKey, preferences.keepWindowAfterCut);
}

Result SaveDesktopPreferences(const std::string& settingsFile, const DesktopPreferences& preferences) {
  IniFile ini(settingsFile);
  // Writing now would drop whatever else the unreadable file holds.
  if (!ini.LoadError().empty()) return Result::Failure(ini.LoadError());
  SaveDesktopPreferences(ini, preferences);
  return ini.UpdateFile();
}
