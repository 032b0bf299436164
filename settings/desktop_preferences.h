#pragma once
// Preferences of the desktop app's own, kept in the settings file in a
// section of their own beside the cutter settings record (whose 260-byte
// layout has no room for them). Every preference is off by default, which is
// the app's behaviour without them. Saving the settings keeps the section as
// it is; the desktop app reads and writes it here.

#include <string>

#include "settings/result.h"

class IniFile;

// The section of the settings file that holds them.
inline constexpr const char* kDesktopSection = "desktop";
inline constexpr const char* kKeepWindowAfterCutKey = "KeepWindowAfterCut";

struct DesktopPreferences {
  // A successful cut leaves the main window open for the next job instead
  // of ending the program.
  bool keepWindowAfterCut = false;

  bool operator==(const DesktopPreferences&) const = default;
};

// Reads the section; a missing key, or a file that cannot be read, gives the default.
DesktopPreferences LoadDesktopPreferences(const IniFile& ini);
DesktopPreferences LoadDesktopPreferences(const std::string& settingsFile);
// Writes the section. A settings file that never had it stays without it
// while every preference is at its default.
void SaveDesktopPreferences(IniFile& ini, const DesktopPreferences& preferences);
// Writes the section into settingsFile, keeping everything else in it and
// replacing it whole. Fails, saying why, when it cannot be written (an
// unreadable file is left alone).
Result SaveDesktopPreferences(const std::string& settingsFile, const DesktopPreferences& preferences);
