// The desktop app's preferences beside the cutter settings record.

#include <gtest/gtest.h>

#include "settings/app_settings.h"
#include "settings/desktop_preferences.h"
#include "settings/ini_file.h"
#include "support/temp_dir.h"

namespace {

TEST(DesktopPreferences, OffByDefaultStoredInTheirOwnSectionAndKeptBySavingTheSettings) {
  TempDir dir;
  const std::string file = dir.File("OrvexPrintMac.ini");
  AppSettings settings(file);
  settings.Load();
  ASSERT_TRUE(settings.Save().IsOk());
  const std::string before = ReadWholeFile(file);
  EXPECT_FALSE(LoadDesktopPreferences(file).keepWindowAfterCut);

  // Off, in a file that never had them: the file stays as it was.
  ASSERT_TRUE(SaveDesktopPreferences(file, DesktopPreferences{}).IsOk());
  EXPECT_EQ(ReadWholeFile(file), before);

  ASSERT_TRUE(SaveDesktopPreferences(file, DesktopPreferences{true}).IsOk());
  EXPECT_TRUE(LoadDesktopPreferences(file).keepWindowAfterCut);
  EXPECT_NE(ReadWholeFile(file).find("[desktop]"), std::string::npos);

  // Saving the settings (the app, the command-line tool) keeps the section,
  // and the record's own section is untouched by it.
  settings.SetOriginLocation(OlLr);
  ASSERT_TRUE(settings.Save().IsOk());
  EXPECT_TRUE(LoadDesktopPreferences(file).keepWindowAfterCut);
  AppSettings reloaded(file);
  reloaded.Load();
  EXPECT_EQ(reloaded.OriginLocation(), OlLr);
  EXPECT_EQ(reloaded.userDevMode.dmSize, settings.userDevMode.dmSize);

  ASSERT_TRUE(SaveDesktopPreferences(file, DesktopPreferences{false}).IsOk());
  EXPECT_FALSE(LoadDesktopPreferences(file).keepWindowAfterCut);
}

TEST(DesktopPreferences, AnUnreadableSettingsFileIsLeftAloneAndGivesTheDefaults) {
  TempDir dir;
  const std::string folder = dir.File("a-folder");  // a folder where the file should be
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(LoadDesktopPreferences(folder).keepWindowAfterCut);
  const Result saved = SaveDesktopPreferences(folder, DesktopPreferences{true});
  EXPECT_TRUE(saved.IsFailed());
  EXPECT_FALSE(saved.message.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
