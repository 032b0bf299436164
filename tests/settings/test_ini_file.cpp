/*
 * Exercises the INI reader and writer. Lookup ignores the case of sections and keys, integers
 * parse as decimal or 0x hex, and a loaded file writes back byte for byte with only changed keys
 * rewritten in place. Saving goes through UpdateFile, which the tests expect to leave no temporary
 * file behind, to keep permissions and symbolic links, and to refuse paths it cannot write without
 * touching what is there. A missing file reads as empty and appears only on save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>

#include "settings/ini_file.h"
#include "support/temp_dir.h"

namespace {

// Counts only regular files, so the checks that nothing besides the expected files was written
// ignore subfolders.
int RegularFiles(const TempDir& dir) {
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  return files;
}

TEST(IniFile, FindsSectionsAndKeysWhateverTheirCase) {
  TempDir dir;
  const std::string name = dir.File("a.ini");
  // A byte order mark, CRLF endings and blanks around key and value are all skipped when reading;
  // the quotes around 'x' stay part of the value.
  WriteWholeFile(name, "\xEF\xBB\xBF[Settings]\r\nDevMode='x'\r\n  Left = 12  \r\n");
  IniFile ini(name);
  EXPECT_TRUE(ini.LoadError().empty());
  EXPECT_TRUE(ini.SectionExists("SETTINGS"));
  EXPECT_EQ(ini.ReadString("settings", "devmode", "none"), "'x'");
  EXPECT_EQ(ini.ReadInteger("sEtTiNgS", "LEFT", 0), 12);
  EXPECT_EQ(ini.ReadString("other", "devmode", "none"), "none");
}

TEST(IniFile, ReadsDecimalAndHexIntegersAndFallsBackOnAnythingElse) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"-17", true, -17},
      {"+5", true, 5},
      {" 42 ", true, 42},
      {"0x94", true, 0x94},
      {"0X1f", true, 31},
      {"0xFFFFFFFF", true, -1},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"0x100000000", false, 0},
      {"", false, 0},
      {"12abc", false, 0},
      {"abc", false, 0},
      {"0x", false, 0},
      {"1.5", false, 0},
      {"-", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t v = 777;
    // Hex text is read as a 32-bit pattern, so 0xFFFFFFFF gives -1, while decimal text past the
    // int32 range is refused.
    EXPECT_EQ(ParseIniInteger(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 777) << c.text;  // a refused text leaves the value alone
  }
  TempDir dir;
  const std::string name = dir.File("a.ini");
  WriteWholeFile(name, "[s]\nbad=twelve\nhex=0x10\nyes=1\nno=0\n");
  IniFile ini(name);
  EXPECT_EQ(ini.ReadInteger("s", "bad", -3), -3);
  EXPECT_EQ(ini.ReadInteger("s", "hex", 0), 16);
  EXPECT_TRUE(ini.ReadBool("s", "yes", false));
  EXPECT_FALSE(ini.ReadBool("s", "no", true));
  // A value that is no number makes ReadBool return its default, here true.
  EXPECT_TRUE(ini.ReadBool("s", "bad", true));
}

TEST(IniFile, KeepsWhatItDoesNotOwnAndUpdatesKeysInPlace) {
  TempDir dir;
  const std::string name = dir.File("a.ini");
  WriteWholeFile(name,
                 "; written by hand\n"
                 "[Other]\n"
                 "Colour = blue \n"
                 "\n"
                 "[settings]\n"
                 "# note\n"
                 "left=1\n"
                 "junk line without equals\n"
                 "\n");
  IniFile ini(name);
  ini.WriteInteger("SETTINGS", "Left", 5);
  ini.WriteString("settings", "PrinterName", "/dev/cu.usbmodem1");
  ini.WriteBool("New", "Flag", true);
  {
    const Result updated = ini.UpdateFile();
    ASSERT_TRUE(updated.IsOk()) << updated.message;
  }
  // Comments, the line without an equals sign and the file's own spelling of section and key all
  // survive; PrinterName lands after the section's last line but before its blank line, and the
  // new section follows that blank line.
  EXPECT_EQ(ReadWholeFile(name),
            "; written by hand\n"
            "[Other]\n"
            "Colour = blue \n"
            "\n"
            "[settings]\n"
            "# note\n"
            "left=5\n"
            "junk line without equals\n"
            "PrinterName=/dev/cu.usbmodem1\n"
            "\n"
            "[New]\n"
            "Flag=1\n");
  EXPECT_EQ(RegularFiles(dir), 1);  // no temporary file is left beside it
}

TEST(IniFile, WritesBackWhatItReadByteForByte) {
  // The round trips cover a byte order mark, runs of CR before LF, a missing final break, a
  // section name with blanks and a trailing note, and a file of line breaks only.
  const std::string texts[] = {
      "\xEF\xBB\xBF[s]\r\na=1\r\n",
      "[s]\na=1\r\r\r\nb = 0x10 \n",  // the extra CRs belong to the line
      "[s]\r\na=1",                   // no final line break
      " [ S ] ; note\n\n\rjunk\r\n",
      "\r\n\n\r",
  };
  TempDir dir;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string name = dir.File("a.ini");
    WriteWholeFile(name, text);
    IniFile ini(name);
    EXPECT_EQ(ini.ToText(), text);
    {
      const Result updated = ini.UpdateFile();
      ASSERT_TRUE(updated.IsOk()) << updated.message;
    }
    EXPECT_EQ(ReadWholeFile(name), text);
  }

  // Writing what a key already holds changes nothing; new lines take the
  // ending of the file's first line, and the last line gets one.
  WriteWholeFile(dir.File("b.ini"), "[s]\r\na = 0x1");
  IniFile ini(dir.File("b.ini"));
  // None of these three writes changes the text, the integer 1 and true included, although the
  // file holds the value as 0x1.
  ini.WriteInteger("s", "a", 1);
  ini.WriteBool("s", "A", true);
  ini.WriteString("s", "a", "0x1");
  EXPECT_EQ(ini.ToText(), "[s]\r\na = 0x1");
  ini.WriteString("s", "b", "2");
  ini.WriteString("t", "c", "3");
  // The unterminated a line gets the CRLF of the first line before b is added, and the new section
  // is set off by an empty line.
  EXPECT_EQ(ini.ToText(), "[s]\r\na = 0x1\r\nb=2\r\n\r\n[t]\r\nc=3\r\n");
}

TEST(IniFile, RepeatedSectionsReadAndWriteTheSameKey) {
  TempDir dir;
  const std::string name = dir.File("a.ini");
  WriteWholeFile(name, "[s]\na=1\n[S]\nb=2\n");
  IniFile ini(name);
  // With the section appearing twice, a key is found in whichever occurrence holds it, and a key
  // that neither holds is added to the first.
  EXPECT_EQ(ini.ReadInteger("s", "b", 0), 2);
  ini.WriteInteger("s", "b", 3);
  ini.WriteInteger("s", "c", 4);
  EXPECT_EQ(ini.ToText(), "[s]\na=1\nc=4\n[S]\nb=3\n");
}

TEST(IniFile, MissingFileIsEmptyAndNotCreatedUntilUpdated) {
  TempDir dir;
  const std::string name = dir.File("new.ini");
  IniFile ini(name);
  // An absent file is no load error, and neither loading nor writing keys creates it.
  EXPECT_TRUE(ini.LoadError().empty());
  EXPECT_FALSE(ini.SectionExists("settings"));
  EXPECT_FALSE(std::filesystem::exists(name));
  ini.WriteString("settings", "k", "v");
  {
    const Result updated = ini.UpdateFile();
    ASSERT_TRUE(updated.IsOk()) << updated.message;
  }
  EXPECT_EQ(ReadWholeFile(name), "[settings]\nk=v\n");
}

TEST(IniFile, ReportsFilesItCannotReadOrWrite) {
  TempDir dir;
  // A folder where the file should be: unreadable, and a save must not replace it.
  std::filesystem::create_directory(dir.Path() / "folder.ini");
  IniFile folder(dir.File("folder.ini"));
  EXPECT_FALSE(folder.LoadError().empty());
  Result updated = folder.UpdateFile();
  EXPECT_TRUE(updated.IsFailed());
  EXPECT_FALSE(updated.message.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder.ini"));

  // A path below a plain file cannot be created.
  WriteWholeFile(dir.File("plain"), "x");
  IniFile below(dir.File("plain") + "/a.ini");
  updated = below.UpdateFile();
  EXPECT_TRUE(updated.IsFailed());
  EXPECT_FALSE(updated.message.empty());
  EXPECT_EQ(ReadWholeFile(dir.File("plain")), "x");
  // Only plain remains, so the failed save left no temporary file behind.
  EXPECT_EQ(RegularFiles(dir), 1);
}

TEST(IniFile, SaveKeepsPermissionsAndSymbolicLinks) {
  TempDir dir;
  const std::string real = dir.File("real.ini");
  const std::string link = dir.File("link.ini");
  WriteWholeFile(real, "[s]\nk=1\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, link);

  // Saving through the link changes the target's contents, while the link stays a link and the
  // target keeps mode 0640.
  IniFile ini(link);
  ini.WriteInteger("s", "k", 2);
  {
    const Result updated = ini.UpdateFile();
    ASSERT_TRUE(updated.IsOk()) << updated.message;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), "[s]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
