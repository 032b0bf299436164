/*
 * Tests how AppSettings loads and saves an INI settings file. The file holds a 260-byte
 * CutterSettings record, written as one quoted, escaped string only while DevPresent is set, plus
 * the window position, origin corner, units, port names and a separate [cutting] section. The
 * tests cover defaults, round trips, and damaged or odd files, which fall back to defaults and are
 * never rewritten by Load. They also check that an unchanged file is saved back byte for byte,
 * that unsuitable targets are refused, that saves run under a file lock and merge with changes
 * made meanwhile, and that windows are clamped to the screen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "settings/app_settings.h"
#include "settings/file_lock.h"
#include "settings/ini_file.h"
#include "settings/settings_fields.h"
#include "settings/text_utils.h"
#include "support/temp_dir.h"

namespace {

// Screen large enough that the default window size needs no clamping.
constexpr ScreenSize kScreen{1920, 1080};

// Views the record as raw bytes, so tests can set and check offsets that have no named field, such
// as padding and the spares.
const unsigned char* Bytes(const CutterSettings& r) {
  return reinterpret_cast<const unsigned char*>(&r);
}
unsigned char* Bytes(CutterSettings& r) {
  return reinterpret_cast<unsigned char*>(&r);
}

// Each test gets a fresh temporary directory, and file_ names a settings file in it. Nothing
// creates that file until a save or the test itself writes it.
class SettingsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // dir_ is declared before file_, so it is built first and file_ can use it.
  std::string file_ = dir_.File(".OrvexPrintMac.ini");

  // Builds the settings for file_ and loads them in one step, as a program starting up would.
  AppSettings Loaded(ScreenSize screen = kScreen) {
    AppSettings o(file_, screen);
    o.Load();
    return o;
  }
};

TEST(SettingsRecord, DefaultsMatchTheDocumentedRecord) {
  CutterSettings r;
  // Every byte starts as 0xEE, so any byte still 0xEE afterwards is one that DefaultProperties did
  // not write.
  std::memset(&r, 0xEE, sizeof r);
  AppSettings o("unused.ini", kScreen);
  o.userDevMode = r;
  o.devPresent = true;
  o.DefaultProperties();
  const CutterSettings& d = o.userDevMode;

  // DefaultProperties also clears devPresent, so a defaulted record is not saved.
  EXPECT_FALSE(o.devPresent);
  // Copies 51 bytes of the name; STREQ compares only up to the first NUL.
  EXPECT_STREQ(std::string(d.dmDeviceName, 51).c_str(), "KOVA CUTTER");
  for (int i = 11; i < 51; ++i) EXPECT_EQ(d.dmDeviceName[i], 0) << i;
  EXPECT_EQ(Bytes(d)[51], 0xEE);  // the name's last byte, padding and spares are left alone
  for (int i = 65; i < 68; ++i) EXPECT_EQ(Bytes(d)[i], 0xEE);
  for (int i = 176; i < 260; ++i) EXPECT_EQ(Bytes(d)[i], 0xEE);

  // dmSize must equal the whole record's size; a load rejects a stored record with any other value
  // (see the wrong-dmSize case below).
  EXPECT_EQ(d.dmSize, 260);
  EXPECT_EQ(d.dmScale, 100);
  EXPECT_EQ(d.dmCopies, 1);
  EXPECT_EQ(d.Flags, 0x94);
  EXPECT_EQ(d.dmFindOrigin, FoNone);
  EXPECT_EQ(d.dmJobSpace, 127);
  EXPECT_EQ(d.dmWeedSpace, 101);
  EXPECT_EQ(d.dmStepCount, 1);
  EXPECT_EQ(d.dmMinimumVector, 10);
  EXPECT_EQ(d.dmSamePoint, 10);
  // Tool 2 has a different default force from the other seven tools.
  const std::int32_t forces[8] = {12, 6, 12, 12, 12, 12, 12, 12};
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(d.dmVelocity[t], 66) << t;
    EXPECT_EQ(d.dmForce[t], forces[t]) << t;
  }
  EXPECT_EQ(d.dmUpVel, 66);
  EXPECT_EQ(d.dmUnrollCount, 0);
  EXPECT_EQ(d.dmUnrollVel, 20);
  EXPECT_EQ(d.dmEdgeOffset, 508);
  EXPECT_EQ(d.dmOvercut, 0);
  EXPECT_EQ(d.dmTiled, 8128);
}

// Field names match without regard to case ("DMFORCE"), and the 1-based tool suffix selects the
// 0-based array index: "dmVelocity1" writes dmVelocity[0].
TEST(SettingsRecord, FieldTableReachesEveryToolByName) {
  CutterSettings r{};
  for (int t = 1; t <= 8; ++t) {
    SetFieldValue(r, *FindSettingsField("dmVelocity" + std::to_string(t)), 100 + t);
    SetFieldValue(r, *FindSettingsField("DMFORCE" + std::to_string(t)), 200 + t);
  }
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(r.dmVelocity[t], 101 + t);
    EXPECT_EQ(r.dmForce[t], 201 + t);
  }
  // A negative value in a narrow field checks that SetFieldValue writes only that field's own
  // width.
  SetFieldValue(r, *FindSettingsField("dmScale"), -2);
  EXPECT_EQ(r.dmScale, -2);
  EXPECT_EQ(r.dmCopies, 0);  // the neighbouring int16 is untouched
  // An unknown name gives nullptr, so callers dereference only names known to be in the table.
  EXPECT_EQ(FindSettingsField("dmNothing"), nullptr);
  EXPECT_EQ(FindSettingsFlag("dmf_sortclosest")->mask, DMF_SORTCLOSEST);
}

TEST_F(SettingsTest, FreshAccountGetsDefaultsAndLoadWritesNothing) {
  // The file does not exist yet, so Load must apply defaults, report no problem and create
  // nothing.
  AppSettings o = Loaded(ScreenSize{800, 600});
  EXPECT_FALSE(o.DevPresent());
  EXPECT_EQ(o.userDevMode.Flags, 0x94);
  // The default size is 953 by 480; on an 800 by 600 screen only the width is cut back.
  EXPECT_EQ(o.MainPosition(), (FormPosition{0, 0, 800, 480}));  // 953 wide, clamped to the screen
  EXPECT_EQ(o.OriginLocation(), OlUr);
  EXPECT_EQ(o.Units(), UEnglish);
  EXPECT_EQ(o.FileName(), "/tmp/DivEduro.tmp");
  EXPECT_TRUE(o.manualports.empty());
  EXPECT_TRUE(o.LoadProblem().empty());
  EXPECT_FALSE(std::filesystem::exists(file_));

  // The exact text fixes the key order, shows that DevMode is left out while DevPresent is 0, and
  // shows that an empty port list is stored as an empty quoted string.
  ASSERT_TRUE(o.Save().IsOk());
  EXPECT_EQ(ReadWholeFile(file_),
            "[settings]\n"
            "DevPresent=0\n"
            "Left=0\n"
            "Top=0\n"
            "Width=800\n"
            "Height=480\n"
            "Manual Ports=''\n"
            "PrinterName=\n"
            "OriginLocation=2\n"
            "Units=0\n");
}

TEST_F(SettingsTest, RecordSurvivesSaveAndLoadForEveryByteValue) {
  AppSettings o(file_, kScreen);
  // The 256 bytes outside dmSize take every value 0..255 once.
  int value = 0;
  // Skips offsets 52..55, where dmSize lies, so it keeps the 260 set by the constructor; Load
  // rejects any other size.
  for (int i = 0; i < 260; ++i)
    if (i < 52 || i > 55) Bytes(o.userDevMode)[i] = static_cast<unsigned char>(value++);
  ASSERT_EQ(value, 256);
  ASSERT_EQ(o.userDevMode.dmSize, 260);
  o.SetDevPresent(true);
  ASSERT_TRUE(o.Save().IsOk());

  // The stored value is one quoted, escaped string of 260 characters U+0000..U+00FF.
  IniFile ini(file_);
  // Reads the raw value through IniFile instead of AppSettings, so its encoding can be checked.
  const std::string stored = ini.ReadString("settings", "DevMode", "");
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored.front(), '\'');
  EXPECT_EQ(stored.back(), '\'');
  // The value must stay on one line of the file, so no byte may appear as a raw line feed.
  EXPECT_EQ(stored.find('\n'), std::string::npos);
  EXPECT_NE(stored.find("\xC3\xBF"), std::string::npos);  // byte 0xFF as U+00FF

  AppSettings back = Loaded();
  EXPECT_TRUE(back.DevPresent());
  // Compares all 260 bytes, padding and spares included, not just the named fields.
  EXPECT_EQ(std::memcmp(&back.userDevMode, &o.userDevMode, 260), 0);
}

TEST_F(SettingsTest, OtherSettingsRoundTrip) {
  AppSettings o(file_, kScreen);
  o.SetMainPosition({10, 20, 640, 400});
  o.SetOriginLocation(OlLl);
  o.SetUnits(UMetric);
  o.SetPrinterName("lan192.168.1.20");
  // The second port holds a single quote, double quotes, a backslash and a tab; the third port is
  // empty.
  o.manualports = {"lan10.0.0.5", "it's \"quoted\"\\tab\there", ""};
  ASSERT_TRUE(o.Save().IsOk());
  // Each port is followed by an escaped \n, the last one too. Quotes and the backslash get a
  // backslash before them, and the tab becomes \t.
  EXPECT_NE(
      ReadWholeFile(file_).find("Manual Ports='lan10.0.0.5\\nit\\'s \\\"quoted\\\"\\\\tab\\there\\n\\n'"),
      std::string::npos);

  AppSettings back = Loaded();
  EXPECT_EQ(back.MainPosition(), (FormPosition{10, 20, 640, 400}));
  EXPECT_EQ(back.OriginLocation(), OlLl);
  EXPECT_EQ(back.Units(), UMetric);
  EXPECT_EQ(back.PrinterName(), "lan192.168.1.20");
  EXPECT_EQ(back.manualports, o.manualports);
  // The record was never marked present, so Save leaves DevMode out and Load keeps defaults.
  EXPECT_FALSE(back.DevPresent());  // DevMode was not written
  EXPECT_FALSE(IniFile(file_).ValueExists("settings", "DevMode"));
}

// The record as the settings file stores it, built independently of the
// code under test: bytes as U+0000..U+00FF in UTF-8, then escaped.
std::string StoredRecord(const CutterSettings& r) {
  std::string text;
  for (int i = 0; i < 260; ++i) {
    unsigned char b = Bytes(r)[i];
    // Bytes below 0x80 are their own one-byte UTF-8 form.
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      // Other bytes become a two-byte sequence. For example 0xFF gives 0xC0|3 = 0xC3 and 0x80|0x3F
      // = 0xBF, which is the "\xC3\xBF" looked for above.
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  // Quoting and escaping use the same EscapeIniValue as the writer, so the result opens and closes
  // with a single quote.
  return EscapeIniValue(text);
}

CutterSettings CustomRecord() {
  // The constructor alone fills in the default record; no Load is needed.
  AppSettings o("unused.ini", kScreen);
  CutterSettings r = o.userDevMode;
  // Changes overcut, the flags and the record's last byte, so a loaded record can be told apart
  // from defaults in each of them.
  r.dmOvercut = 40;
  r.Flags = DMF_SORTCLOSEST | DMF_ROTATE90;
  // spares[83] is byte 259, the last byte of the record.
  r.spares[83] = 0xA5;
  return r;
}

TEST_F(SettingsTest, StoredRecordIsFoundWhateverTheKeysCase) {
  const CutterSettings r = CustomRecord();
  // Section and key names are written in other cases, and DevPresent is given in hexadecimal.
  WriteWholeFile(file_, "[SETTINGS]\ndevpresent=0x1\nDEVMODE=" + StoredRecord(r) + "\n");
  AppSettings o = Loaded();
  EXPECT_TRUE(o.DevPresent());
  EXPECT_EQ(std::memcmp(&o.userDevMode, &r, 260), 0);
  EXPECT_TRUE(o.LoadProblem().empty());
}

TEST_F(SettingsTest, DamagedFilesGiveDefaultsAndAreLeftUntouched) {
  CutterSettings wrongSize = CustomRecord();
  wrongSize.dmSize = 100;
  std::string binary;
  // Takes the low byte of i*7919, giving 4096 bytes of non-text content.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const std::string valid = StoredRecord(CustomRecord());
  struct Case {
    const char* what;
    std::string content;
    bool problem;  // a damaged record is reported
    // Only the wrong-dmSize record decodes far enough to be copied in. The defaults are then
    // applied over it, and they leave the spares alone, so 0xA5 survives.
    int spare;     // spares are reserved: defaults leave what was loaded
  } cases[] = {
      {"short record", "[settings]\nDevPresent=1\nDevMode='abc'\n", true, 0},
      {"one byte too long", "[settings]\nDevPresent=1\nDevMode=" + valid.substr(0, valid.size() - 1) + "x'\n",
       true, 0},
      {"wrong dmSize", "[settings]\nDevPresent=1\nDevMode=" + StoredRecord(wrongSize) + "\n", true, 0xA5},
      {"character above U+00FF",
       "[settings]\nDevPresent=1\nDevMode='" + std::string(259, 'a') + "\xC4\x80'\n", true, 0},
      {"not UTF-8", "[settings]\nDevPresent=1\nDevMode='" + std::string(259, 'a') + "\xFF'\n", true, 0},
      {"record without DevPresent", "[settings]\nDevPresent=0\nDevMode=" + valid + "\n", false, 0},
      {"DevPresent not a number", "[settings]\nDevPresent=yes\nDevMode=" + valid + "\n", false, 0},
      {"binary garbage", binary, false, 0},
      {"empty", "", false, 0},
  };
  // A problem is reported only when a record is present and DevPresent parses to a nonzero number;
  // otherwise DevMode is not decoded at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(file_, c.content);
    AppSettings o = Loaded();
    EXPECT_FALSE(o.DevPresent());
    EXPECT_EQ(o.userDevMode.Flags, 0x94);
    EXPECT_EQ(o.userDevMode.dmOvercut, 0);
    EXPECT_EQ(o.userDevMode.spares[83], c.spare);
    EXPECT_EQ(o.LoadProblem().empty(), !c.problem);
    // Load never rewrites the file, even a damaged one.
    EXPECT_EQ(ReadWholeFile(file_), c.content);
  }
}

// OriginLocation takes 0..3 and Units 0..1. A value out of range or not a number gives the default
// (OlUr, UEnglish).
TEST_F(SettingsTest, IntegerKeysOutsideTheirRangeTakeDefaults) {
  struct Case {
    const char* lines;
    OriginCorner origin;
    UnitSystem units;
    FormPosition position;
  } cases[] = {
      {"OriginLocation=0x3\nUnits=1\n", OlLr, UMetric, {0, 0, 953, 480}},
      {"OriginLocation=0\nUnits=2\n", OlUl, UEnglish, {0, 0, 953, 480}},
      {"OriginLocation=9\nUnits=-1\n", OlUr, UEnglish, {0, 0, 953, 480}},
      {"OriginLocation=two\nUnits=metric\n", OlUr, UEnglish, {0, 0, 953, 480}},
      {"Left=abc\nTop=5\nWidth=0x200\nHeight=\n", OlUr, UEnglish, {0, 5, 512, 480}},
  };
  // Each position key falls back on its own. In the last case Left=abc gives 0, Top=5 is kept,
  // Width 0x200 is 512, and the empty Height gives the default 480.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteWholeFile(file_, std::string("[settings]\n") + c.lines);
    AppSettings o = Loaded();
    EXPECT_EQ(o.OriginLocation(), c.origin);
    EXPECT_EQ(o.Units(), c.units);
    EXPECT_EQ(o.MainPosition(), c.position);
  }
}

TEST_F(SettingsTest, CuttingOptionsLiveInTheirOwnSection) {
  {
    // A fresh load has DevPresent false, so this save must not write DevMode.
    AppSettings o = Loaded();
    o.cutting = {10, 45, true};
    ASSERT_TRUE(o.Save().IsOk());
  }
  const std::string text = ReadWholeFile(file_);
  EXPECT_NE(text.find("[cutting]\nBladeOffset=10\nBladeCornerAngle=45\nInsideFirst=1\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("DevMode"), std::string::npos) << "the record is not touched";
  EXPECT_EQ(Loaded().cutting, (CuttingOptions{10, 45, true}));

  // Values outside what may be stored fall back to the defaults.
  WriteWholeFile(file_, "[cutting]\nBladeOffset=-5\nBladeCornerAngle=500\nInsideFirst=x\n");
  // All three values are out of range, and the result equals a default-built CuttingOptions.
  EXPECT_EQ(Loaded().cutting, CuttingOptions{});
}

TEST_F(SettingsTest, TheFlowControlIsStoredByName) {
  {
    AppSettings o = Loaded();
    // The option is an int in memory, but the file holds its name.
    o.cutting.serialFlowControl = static_cast<int>(SerialFlowControl::SfRtsCts);
    ASSERT_TRUE(o.Save().IsOk());
  }
  EXPECT_NE(ReadWholeFile(file_).find("SerialFlowControl=rtscts\n"), std::string::npos)
      << ReadWholeFile(file_);
  EXPECT_EQ(SerialFlowControlOf(Loaded().cutting), SerialFlowControl::SfRtsCts);
  // Reading accepts the name in any case, or its number; 1 stands for xonxoff.
  for (const char* stored : {"xonxoff", "XONXOFF", "1"}) {
    WriteWholeFile(file_, std::string("[cutting]\nSerialFlowControl=") + stored + "\n");
    EXPECT_EQ(SerialFlowControlOf(Loaded().cutting), SerialFlowControl::SfXonXoff) << stored;
  }
  // An unknown name and a zero timeout leave the options equal to their defaults.
  WriteWholeFile(file_, "[cutting]\nSerialFlowControl=turbo\nSerialStallTimeout=0\n");
  EXPECT_EQ(Loaded().cutting, CuttingOptions{});
}

TEST_F(SettingsTest, SaveKeepsForeignKeysAndRefusesAnUnreadableFile) {
  // The section and key that AppSettings does not know must survive a save, which merges into the
  // existing file.
  WriteWholeFile(file_, "[window2]\nLeft=7\n\n[settings]\nCustom=keep me\nUnits=1\n");
  AppSettings o = Loaded();
  o.SetUnits(UEnglish);
  ASSERT_TRUE(o.Save().IsOk());
  const std::string text = ReadWholeFile(file_);
  EXPECT_NE(text.find("[window2]\nLeft=7\n"), std::string::npos);
  EXPECT_NE(text.find("Custom=keep me\n"), std::string::npos);
  EXPECT_NE(text.find("Units=0\n"), std::string::npos);

  // A directory in place of the settings file: Load reports a problem, and Save refuses and leaves
  // the directory as it is.
  const std::string folder = dir_.File("folder.ini");
  std::filesystem::create_directory(folder);
  AppSettings broken(folder, kScreen);
  broken.Load();
  EXPECT_FALSE(broken.LoadProblem().empty());
  EXPECT_FALSE(broken.Save().IsOk());
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // The parent folder does not exist, so saving there fails.
  AppSettings nowhere(dir_.File("missing-folder/settings.ini"), kScreen);
  EXPECT_FALSE(nowhere.Save().IsOk());
}

// The bytes of a file this program wrote, turned into the forms other tools
// and hand edits give it.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains what it replaces
  // cannot loop. For example, "a\nb" with "\n" turned into "\r\n" becomes "a\r\nb", and the next
  // search starts at index 3.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Builds a file this program writes itself, then the variants below of the same content.
TEST_F(SettingsTest, SavingWhatWasLoadedKeepsEveryByte) {
  AppSettings o(file_, kScreen);
  o.userDevMode = CustomRecord();
  o.devPresent = true;
  o.SetMainPosition({10, 20, 640, 400});
  o.SetPrinterName("lan10.0.0.5");
  o.manualports = {"lan10.0.0.5", "lan10.0.0.6"};
  ASSERT_TRUE(o.Save().IsOk());
  const std::string written = ReadWholeFile(file_);

  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + written},
      {"CR LF endings", Replaced(written, "\n", "\r\n")},
      {"several CRs before a line feed",
       Replaced(written, "PrinterName=lan10.0.0.5\n", "PrinterName=lan10.0.0.5\r\r\r\n")},
      {"no final line break", written.substr(0, written.size() - 1)},
      {"spaced keys and hexadecimal numbers",
       Replaced(Replaced(written, "Left=10", "left = 0xA "), "DevPresent=1", "DevPresent=7")},
      {"section header written by hand", Replaced(written, "[settings]", " [ Settings ] ; main")},
      {"manual ports without the last line break", Replaced(written, "lan10.0.0.6\\n'", "lan10.0.0.6'")},
      {"manual port ending in a CR", Replaced(written, "lan10.0.0.6\\n'", "lan10.0.0.6\\r\\n'")},
      {"foreign section after it", written + "[other]\r\nx = 1\r\r\n"},
  };
  // Loading and saving each variant must leave it byte for byte as it was. A second load must then
  // give the same ports and printer name, so the looser forms are read as the same values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(file_, c.content);
    AppSettings loaded = Loaded();
    // SaveProblem explains why a save failed.
    ASSERT_TRUE(loaded.Save().IsOk()) << loaded.SaveProblem();
    EXPECT_EQ(ReadWholeFile(file_), c.content);
    AppSettings again = Loaded();
    EXPECT_EQ(again.manualports, loaded.manualports);
    EXPECT_EQ(again.PrinterName(), loaded.PrinterName());
  }

  // A changed value takes the file's own line ending.
  WriteWholeFile(file_, Replaced(written, "\n", "\r\n"));
  AppSettings changed = Loaded();
  changed.SetUnits(UMetric);
  ASSERT_TRUE(changed.Save().IsOk());
  // Only the Units line changes, and it keeps the file's CRLF ending.
  EXPECT_EQ(ReadWholeFile(file_), Replaced(Replaced(written, "Units=0", "Units=1"), "\n", "\r\n"));
}

TEST_F(SettingsTest, AStoredWindowPositionSurvivesASmallerScreen) {
  WriteWholeFile(file_, "[settings]\nLeft=1200\nTop=300\nWidth=953\nHeight=480\n");
  const std::string before = ReadWholeFile(file_);
  // Width 953 is cut to 640; Left 1200 and Top 300 are pulled back to 0 because the clamped window
  // fills the screen.
  AppSettings o = Loaded(ScreenSize{640, 480});
  EXPECT_EQ(o.MainPosition(), (FormPosition{0, 0, 640, 480}));  // the window itself is kept on screen
  o.SetPrinterName("none");
  ASSERT_TRUE(o.Save().IsOk());
  const IniFile ini(file_);
  // The clamped position is only what the window shows. Saving an unrelated change keeps the
  // stored values.
  EXPECT_EQ(ini.ReadInteger("settings", "Left", 0), 1200);
  EXPECT_EQ(ini.ReadInteger("settings", "Top", 0), 300);
  EXPECT_EQ(ini.ReadInteger("settings", "Width", 0), 953);

  // A position the user changed is stored as it is.
  o.SetMainPosition({5, 6, 600, 400});
  ASSERT_TRUE(o.Save().IsOk());
  EXPECT_EQ(Loaded().MainPosition(), (FormPosition{5, 6, 600, 400}));
}

TEST_F(SettingsTest, PortNamesThatWouldBreakTheFileAreNotStored) {
  WriteWholeFile(file_, "[settings]\nPrinterName=lan10.0.0.5\n");
  const std::string before = ReadWholeFile(file_);
  // Each name holds a line feed, a CR or a NUL, any of which could split the stored line or end it
  // early.
  const std::string bad[] = {"lan1\nDevPresent=1", "/dev/tty\r", std::string("/dev/a\0b", 8)};
  for (const std::string& name : bad) {
    // Makes the control characters readable in a failure message.
    SCOPED_TRACE(PrintableString(name));
    AppSettings printer = Loaded();
    printer.SetPrinterName(name);
    // The refusal names the port name as the reason.
    EXPECT_FALSE(printer.Save().IsOk());
    EXPECT_NE(printer.SaveProblem().find("port name"), std::string::npos);

    AppSettings manual = Loaded();
    manual.manualports = {"lan10.0.0.7", name};
    EXPECT_FALSE(manual.Save().IsOk());
    // Neither refusal writes anything, so the file stays byte-identical.
    EXPECT_EQ(ReadWholeFile(file_), before);
  }
}

TEST_F(SettingsTest, FilesThatAreNoSettingsFileAreNeitherReadNorReplaced) {
  const std::string pipe = dir_.File("pipe.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = dir_.File("huge.ini");
  // A 17 MiB file, which is over the size limit, so Load refuses to read it.
  WriteWholeFile(huge, "[settings]\nUnits=1\n" + std::string(17 * 1024 * 1024, ';'));
  const std::string readOnly = dir_.File("read-only.ini");
  WriteWholeFile(readOnly, "[settings]\nUnits=1\n");
  // A read-only file loads without a problem; only saving to it is refused.
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);

  struct Case {
    const char* what;
    std::string path;
    bool loads;  // read without a problem; only the save is refused
  } cases[] = {
      {"named pipe", pipe, false}, {"over the size limit", huge, false}, {"read-only", readOnly, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat before {};
    // lstat reads the entry itself. The same inode afterwards shows the file was not replaced by a
    // rename.
    ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);
    AppSettings o(c.path, kScreen);
    o.Load();  // a pipe must not block here waiting for a writer
    EXPECT_EQ(o.LoadProblem().empty(), c.loads) << o.LoadProblem();
    // The read-only file stores Units=1, so switching to UEnglish is a real change that must be
    // written.
    o.SetUnits(UEnglish);
    EXPECT_FALSE(o.Save().IsOk());
    EXPECT_FALSE(o.SaveProblem().empty());
    struct stat after {};
    ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  EXPECT_EQ(ReadWholeFile(readOnly), "[settings]\nUnits=1\n");
}

TEST_F(SettingsTest, SaveRemovesTemporaryFilesAKilledSaveLeftBehind) {
  // What a save killed between creating and renaming its temporary file
  // leaves, an hour ago and just now (perhaps a save still running).
  const std::string stale = dir_.File("..OrvexPrintMac.ini.orvex-tmp-k3x9q2");
  const std::string young = dir_.File("..OrvexPrintMac.ini.orvex-tmp-p0w8e7");
  // The backup is just as old but does not match the temporary-file pattern, so it must stay.
  const std::string backup = dir_.File(".OrvexPrintMac.ini.backup");
  for (const std::string& f : {stale, young, backup}) WriteWholeFile(f, "[settings]\n");
  // Sets both access and modification times an hour back.
  const timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const std::string& f : {stale, backup}) ASSERT_EQ(::utimes(f.c_str(), hourAgo), 0);

  AppSettings o = Loaded();
  ASSERT_TRUE(o.Save().IsOk());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(young));
  EXPECT_TRUE(std::filesystem::exists(backup));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.Path())) ++entries;
  // The lock file beside the settings file stays after the save.
  EXPECT_TRUE(std::filesystem::exists(file_ + ".lock"));
  EXPECT_EQ(entries, 4);  // the settings file, its lock file, the young temporary file, the backup
}

TEST_F(SettingsTest, SetColorMarksTheRecordForSaving) {
  AppSettings o = Loaded();
  // The default flags leave DisplayColors off.
  EXPECT_FALSE(o.DisplayColors());
  // Changing a record setting marks the record present, so the next save writes DevMode.
  o.SetMultiPenEnabled(false);
  EXPECT_TRUE(o.DevPresent());
  ASSERT_TRUE(o.Save().IsOk());
  EXPECT_TRUE(IniFile(file_).ValueExists("settings", "DevMode"));

  // DisplayColors sets and clears only the DMF_MULTIPEN bit of Flags.
  o.SetDisplayColors(true);
  EXPECT_EQ(o.userDevMode.Flags, 0x94 | DMF_MULTIPEN);
  o.SetDisplayColors(false);
  EXPECT_EQ(o.userDevMode.Flags, 0x94);
}

// Without a record, the angle comes from the corner alone: Ul 270, Ll 180, Ur 90, Lr 0. With a
// record, the rotation bit's angle is added modulo 360; for example ROTATE180 with OlUl gives
// 270+180 = 450, which is 90. With both the 90 and 270 bits set the result is 270, so the bits do
// not add up.
TEST(SettingsRotation, DependsOnOriginCornerAndRotationBitsWhenPresent) {
  struct Case {
    bool present;
    std::int32_t flags;
    OriginCorner origin;
    int degrees;
  } cases[] = {
      {false, DMF_ROTATE90, OlUl, 270}, {false, DMF_ROTATE90, OlLl, 180},
      {false, DMF_ROTATE90, OlUr, 90},  {false, DMF_ROTATE90, OlLr, 0},
      {true, DMF_ROTATE90, OlLr, 90},   {true, DMF_ROTATE90, OlUl, 0},
      {true, DMF_ROTATE180, OlLl, 0},   {true, DMF_ROTATE270, OlUr, 0},
      {true, DMF_ROTATE270, OlLl, 90},  {true, DMF_ROTATE90 | DMF_ROTATE270, OlLr, 270},
      {true, DMF_ROTATE180, OlUl, 90},  {true, 0, OlUr, 90},
  };
  for (const Case& c : cases) {
    AppSettings o("unused.ini", kScreen);
    o.SetDevPresent(c.present);
    o.userDevMode.Flags = c.flags;
    o.SetOriginLocation(c.origin);
    EXPECT_EQ(o.Rotation(), c.degrees) << c.present << " " << c.flags << " " << c.origin;
  }
  AppSettings o("unused.ini", kScreen);
  // The record is not present here, since the constructor leaves DevPresent false.
  o.userDevMode.Flags = DMF_MIRRORY;
  EXPECT_FALSE(o.MirrorX());
  EXPECT_TRUE(o.MirrorY());  // whether or not the record is present
}

// The size is cut to the screen, then left and top are moved into 0..screen minus size. For
// example, left 900 with width 400 gives 1024-400 = 624.
TEST(FormPosition, IsKeptOnTheScreen) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    FormPosition in, out;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 100, 400, 300}},
      {{900, 0, 400, 300}, {624, 0, 400, 300}},   // moved left onto the screen
      {{10, 10, 2000, 300}, {0, 10, 1024, 300}},  // wider than the screen
      {{10, -50, 400, 300}, {10, 0, 400, 300}},   // above the top edge
      {{0, 700, 400, 300}, {0, 468, 400, 300}},
      {{0, 0, 400, 900}, {0, 0, 400, 768}},
      {{kMax, kMax, kMax, kMax}, {0, 0, 1024, 768}},  // no overflow on absurd values
      {{kMin, kMin, 100, 100}, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    FormPosition p = c.in;
    SanityPosition(p, ScreenSize{1024, 768});
    EXPECT_EQ(p, c.out) << c.in.left << "," << c.in.top << "," << c.in.width << "," << c.in.height;
  }
}

// Logs each setter as one letter, so the order of calls can be checked.
class RecordingWindow : public PositionedWindow {
 public:
  int Left() const override { return l; }
  int Top() const override { return t; }
  int Width() const override { return w; }
  int Height() const override { return h; }
  void SetLeft(int v) override { l = v, calls += "L"; }
  void SetTop(int v) override { t = v, calls += "T"; }
  void SetWidth(int v) override { w = v, calls += "W"; }
  void SetHeight(int v) override { h = v, calls += "H"; }
  int l = 0, t = 0, w = 0, h = 0;
  std::string calls;
};

TEST(FormPosition, SetsWindowsClampedInOrderAndRoundTripsThroughIni) {
  RecordingWindow win;
  // Left -5 is clamped to 0. The setters run in the order Left, Width, Top, Height.
  SetPosition(win, Position(-5, 10, 300, 200), ScreenSize{1024, 768});
  EXPECT_EQ(win.calls, "LWTH");
  EXPECT_EQ(GetPosition(win), Position(0, 10, 300, 200));

  TempDir dir;
  IniFile ini(dir.File("p.ini"));
  // The keys are the name plus the field, such as "LogWidth".
  SavePosition(ini, "forms", "Log", Position(1, 2, 3, 4));
  EXPECT_EQ(ini.ReadInteger("forms", "LogWidth", 0), 3);
  EXPECT_EQ(LoadPosition(ini, "forms", "Log", Position(9, 9, 9, 9), ScreenSize{1024, 768}),
            Position(1, 2, 3, 4));
  // No keys are stored under "Other", so the default is used and then clamped: width 2000 becomes
  // 1024, and left 9 becomes 0.
  EXPECT_EQ(LoadPosition(ini, "forms", "Other", Position(9, 9, 2000, 9), ScreenSize{1024, 768}),
            Position(0, 9, 1024, 9));
}

TEST(SettingsFileNames, TheDefaultIsTheUsersOwnAndAnObjectUsesTheFileItIsGiven) {
  TempDir dir;
  // The test changes HOME and puts the old value back, or unsets it, afterwards.
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(DefaultSettingsFileName(), dir.File(".OrvexPrintMac.ini"));
  if (oldHome)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");

  const std::string file = dir.File("process.ini");
  WriteWholeFile(file, "[settings]\nPrinterName=File Output\n");
  // Given only a file name, the constructor uses that file, not the default under HOME.
  AppSettings settings(file);
  settings.Load();
  EXPECT_EQ(settings.PrinterName(), "File Output");
  EXPECT_EQ(settings.SettingsFileName(), file);
}

}  // namespace

// --- saving beside other programs ----------------------------------------------

// A long-running program (the desktop app) saves only what it changed: what
// another program saved meanwhile stays.
TEST_F(SettingsTest, ASaveKeepsWhatAnotherProgramChangedMeanwhile) {
  {
    AppSettings first(file_, kScreen);
    first.SetDevPresent(true);
    ASSERT_TRUE(first.Save().IsOk());
  }
  // Loaded before the other program saves, and saved after it.
  AppSettings app = Loaded();  // the desktop app, open all along

  AppSettings other = Loaded();  // `settings set` and a cut meanwhile
  other.userDevMode.dmCopies = 3;
  other.userDevMode.SetFlag(DMF_MIRRORX, true);
  other.SetUnits(UMetric);
  other.SetPrinterName("lan10.0.0.9");
  other.cutting.insideFirst = true;
  // Changes a record field, a flag bit and several other settings while the app is open.
  ASSERT_TRUE(other.Save().IsOk());

  // The app changes its window, one field and one flag bit of the record.
  app.SetMainPosition({30, 40, 800, 500});
  app.userDevMode.dmForce[0] = 99;
  app.SetDisplayColors(true);
  // The app saves only what it changed since its own load. This shows the merge works per flag
  // bit: MIRRORX from the other program and MULTIPEN from the app share one Flags word and both
  // survive.
  ASSERT_TRUE(app.Save().IsOk());

  const AppSettings back = Loaded();
  EXPECT_EQ(back.userDevMode.dmCopies, 3);
  EXPECT_TRUE(back.MirrorX());
  EXPECT_EQ(back.Units(), UMetric);
  EXPECT_EQ(back.PrinterName(), "lan10.0.0.9");
  EXPECT_TRUE(back.cutting.insideFirst);
  EXPECT_EQ(back.MainPosition(), (FormPosition{30, 40, 800, 500}));
  EXPECT_EQ(back.userDevMode.dmForce[0], 99);
  EXPECT_TRUE(back.DisplayColors());

  // Saving again without a change undoes nothing either, and writes nothing:
  // a read-only file is no failure then.
  const std::string before = ReadWholeFile(file_);
  // Nothing changed since the last save, so Save succeeds without writing, even with the file
  // read-only.
  std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
  EXPECT_TRUE(app.Save().IsOk()) << app.SaveProblem();
  std::filesystem::permissions(file_,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadWholeFile(file_), before);
}

// Every save must succeed and every value must be present. So the saves wait for one another, and
// each merges its one change onto what the file holds at that moment.
TEST_F(SettingsTest, ConcurrentSavesOfDifferentFieldsAllSurvive) {
  {
    AppSettings first(file_, kScreen);
    first.SetDevPresent(true);
    ASSERT_TRUE(first.Save().IsOk());
  }
  // Each thread stands for a program: it reads, changes one field, saves.
  const std::vector<const char*> fields = {"dmVelocity1", "dmVelocity2", "dmVelocity3", "dmVelocity4",
                                           "dmVelocity5", "dmVelocity6", "dmVelocity7", "dmVelocity8",
                                           "dmForce1",    "dmForce2",    "dmForce3",    "dmForce4",
                                           "dmForce5",    "dmForce6",    "dmForce7",    "dmForce8"};
  std::vector<std::thread> savers;
  std::atomic<int> saved{0};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    savers.emplace_back([&, i] {
      AppSettings o = Loaded();
      // Each field gets its own value 50+i, so a lost save shows up as a wrong field.
      SetFieldValue(o.userDevMode, *FindSettingsField(fields[i]), static_cast<std::int32_t>(50 + i));
      if (o.Save().IsOk()) saved.fetch_add(1);
    });
  }
  for (std::thread& t : savers) t.join();
  EXPECT_EQ(saved.load(), static_cast<int>(fields.size()));
  const AppSettings back = Loaded();
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(GetFieldValue(back.userDevMode, *FindSettingsField(fields[i])),
              static_cast<std::int32_t>(50 + i))
        << fields[i];
}

TEST_F(SettingsTest, TheSaveLockIsWaitedForAndTheWaitIsBounded) {
  AppSettings o(file_, kScreen);
  o.SetUnits(UMetric);
  std::thread holder;
  {
    // A zero timeout tries once; here nothing holds the lock, so it is taken.
    auto held = std::make_unique<FileLock>(file_, std::chrono::milliseconds(0));
    ASSERT_TRUE(held->Held()) << held->Problem();
    // A second lock on the same file waits 50 ms, then reports Busy, with a problem that says
    // "locked".
    const FileLock second(file_, std::chrono::milliseconds(50));
    EXPECT_TRUE(second.Busy());
    EXPECT_NE(second.Problem().find("locked"), std::string::npos) << second.Problem();
    // The holder lets go while the save waits.
    holder = std::thread([lock = std::move(held)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      lock.reset();
    });
  }
  // This succeeds only because Save keeps waiting longer than the 200 ms hold.
  EXPECT_TRUE(o.Save().IsOk()) << o.SaveProblem();
  holder.join();
  EXPECT_EQ(Loaded().Units(), UMetric);
}
