/*
 * Tests for the settings subcommand of the command-line program: show, set and defaults, plus
 * usage errors and a file that cannot be saved. Most tests call RunCli in-process against a
 * settings file in a fresh temporary folder, then read the saved file back through AppSettings so
 * each assertion sees what reached disk. Two tests start the real program binary instead: one to
 * check that it falls back to the settings file in the home folder, and one where twenty copies
 * save at the same time. Lengths are in plotter units, 1016 to the inch.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "settings/app_settings.h"
#include "settings/settings_edit.h"
#include "settings/settings_fields.h"
#include "support/temp_dir.h"

// Handed to posix_spawn so the spawned programs inherit this process's environment.
extern char** environ;

namespace {

// Exit status and the text written to each stream by one in-process run.
struct CliRun {
  int status;
  std::string out, err;
};

// Each test gets its own empty folder; dir_ must stay declared before file_, because file_ is
// built from it.
class CliSettings : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string file_ = dir_.File("settings.ini");

  CliRun Run(Args args) {
    args.insert(args.begin(), {"settings", "--settings", file_});
    std::ostringstream out, err;
    int status = RunCli(args, out, err);
    return CliRun{status, out.str(), err.str()};
  }

  // A fresh object loaded from disk, so the checks see what was saved rather than state left in
  // memory; the screen size is fixed so window positions load the same way each time.
  AppSettings Reload() {
    AppSettings o(file_, ScreenSize{4000, 4000});
    o.Load();
    return o;
  }
};

TEST_F(CliSettings, ShowListsEveryFieldAndFlagWithLengthsInTheCurrentUnits) {
  CliRun r = Run({"show"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const SettingsField& f : SettingsFields())
    EXPECT_NE(r.out.find(std::string("\n") + f.name + " = "), std::string::npos) << f.name;
  for (const SettingsFlag& f : SettingsFlags())
    EXPECT_NE(r.out.find(std::string("\n") + f.name + " = "), std::string::npos) << f.name;
  // 127 units / 1016 per inch = 0.125 in.
  EXPECT_NE(r.out.find("dmJobSpace = 127 (0.125 in)"), std::string::npos);
  EXPECT_NE(r.out.find("dmWeedSpace = 101 (0.1 in)"), std::string::npos);
  EXPECT_NE(r.out.find("dmForce2 = 6 "), std::string::npos);
  EXPECT_NE(r.out.find("DMF_COMBINE = 1 "), std::string::npos);
  EXPECT_NE(r.out.find("DMF_SORTCLOSEST = 0 "), std::string::npos);
  // With no file, show prints the built-in defaults.
  EXPECT_FALSE(std::filesystem::exists(file_));  // showing writes nothing

  // Units=1 switches the display to centimetres: 101 units = 0.0994 in = 0.2525 cm, shown as 0.25
  // cm; 8128 units = 8 in = 20.32 cm.
  WriteWholeFile(file_, "[settings]\nUnits=1\n");
  r = Run({"show"});
  EXPECT_NE(r.out.find("dmWeedSpace = 101 (0.25 cm)"), std::string::npos);
  EXPECT_NE(r.out.find("dmTiled = 8128 (20.32 cm)"), std::string::npos);
}

TEST_F(CliSettings, SetSaysWhatChangedAcceptsUnitsAndWarnsOfUnusualValues) {
  // Sets a known starting value first, so the next run reports a change from 0.25 mm.
  ASSERT_EQ(Run({"set", "Units=mm", "dmOvercut=0.25mm"}).status, 0);
  // BladeCornerAngle=30 is expected to be left out of the report, which lists only values that
  // actually change.
  CliRun r = Run({"set", "dmOvercut=0.5mm", "BladeOffset=0.25mm", "BladeCornerAngle=30", "InsideFirst=1",
                  "DMF_SORTCLOSEST=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The lines follow the settings' own order, not the argument order. Choosing DMF_SORTCLOSEST
  // clears DMF_SORTDISTANCE, so that flag is reported too.
  EXPECT_EQ(r.out,
            "dmOvercut: 0.25 mm → 0.5 mm\n"
            "DMF_SORTDISTANCE: 1 → 0\n"
            "DMF_SORTCLOSEST: 0 → 1\n"
            "BladeOffset: 0 mm → 0.25 mm\n"
            "InsideFirst: 0 → 1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Reload().Units(), UMetric);
  // 0.25 mm = 0.25 / 25.4 * 1016 = 10 units.
  EXPECT_EQ(Reload().cutting, (CuttingOptions{10, 30, true}));

  // A value outside the usual range is still stored, with a warning. 2 mm = 80 units, which is
  // over the usual 40.
  r = Run({"set", "Units=in", "dmScale=5000", "BladeOffset=2mm"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Units: centimetres → inches\ndmScale: 100 % → 5000 %\nBladeOffset: 0.0098 in → 0.0787 in\n");
  EXPECT_NE(r.err.find("warning: dmScale = 5000 is outside the usual 1..1000; stored anyway"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: BladeOffset = 80 is outside the usual 0..40"), std::string::npos) << r.err;
  EXPECT_EQ(Reload().userDevMode.dmScale, 5000);

  // An unknown unit name is refused with status 1.
  r = Run({"set", "Units=furlongs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Units takes in, cm or mm"), std::string::npos) << r.err;
}

TEST_F(CliSettings, SetChangesFieldsAndFlagsMarksTheRecordPresentAndKeepsTheRest) {
  // Window position, printer name and a foreign [mine] section must all survive the set.
  WriteWholeFile(file_, "[settings]\nLeft=1800\nWidth=1900\nPrinterName=File Output\n[mine]\nx=1\n");
  // The assignments cover each input form: lowercase names, 1-based tool numbers (dmforce3 is
  // dmForce[2]), hex (0x20 = 32), inch (1in = 1016) and centimetre (2.5 cm = 1000) lengths, the
  // word auto, and a symbolic enum name.
  CliRun r = Run({"set", "dmOvercut=40", "DMF_SORTCLOSEST=1", "dmforce3=0x20", "dmEdgeOffset=1in",
                  "dmTiled=2.5cm", "dmJobSpace=auto", "dmFindOrigin=FO_ORIGINSKEW", "dmCopies=3",
                  "DMF_MIRRORX=1", "DMF_COMBINE=0", "dmDeviceName=MY CUTTER"});
  ASSERT_EQ(r.status, 0) << r.err;

  AppSettings o = Reload();
  const CutterSettings& d = o.userDevMode;
  EXPECT_TRUE(o.DevPresent());
  EXPECT_EQ(d.dmOvercut, 40);
  EXPECT_EQ(d.dmForce[2], 32);
  EXPECT_EQ(d.dmEdgeOffset, 1016);
  EXPECT_EQ(d.dmTiled, 1000);
  EXPECT_EQ(d.dmJobSpace, 10000);
  EXPECT_EQ(d.dmFindOrigin, FoOriginskew);
  EXPECT_EQ(d.dmCopies, 3);
  EXPECT_EQ(std::string(d.dmDeviceName), "MY CUTTER");
  // A sort choice replaces the other sort bits; other groups are untouched.
  EXPECT_EQ(d.Flags, DMF_SORTCLOSEST | DMF_LOOPCCW | DMF_MIRRORX);
  // What the command does not own stays as it was, the window position too.
  EXPECT_EQ(o.MainPosition().left, 1800);
  EXPECT_EQ(o.MainPosition().width, 1900);
  EXPECT_EQ(o.PrinterName(), "File Output");
  EXPECT_NE(ReadWholeFile(file_).find("[mine]\nx=1\n"), std::string::npos);
}

TEST_F(CliSettings, RefusesBadAssignmentsAndChangesNothing) {
  ASSERT_EQ(Run({"set", "dmOvercut=5"}).status, 0);
  // A snapshot of the file after one good set; every refused run below must leave it byte for byte
  // the same.
  const std::string before = ReadWholeFile(file_);
  struct Case {
    const char* assignment;
    const char* message;
  } cases[] = {
      {"dmScale=70000", "dmScale must lie between 1 and 32767"},
      {"dmCopies=0", "dmCopies must lie between 1 and 32767, not 0"},
      {"dmCopies=-32769", "dmCopies must lie between"},
      {"dmOvercut=2147483648", "dmOvercut must lie between -2147483648 and 2147483647"},
      {"dmOvercut=-99999999999", "dmOvercut must lie between"},
      {"dmOvercut=3000000in", "dmOvercut must lie between"},
      {"dmOvercut=12.5", "dmOvercut takes a whole number"},
      {"dmVelocity1=fast", "dmVelocity1 takes a whole number"},
      {"dmFindOrigin=6", "dmFindOrigin must lie between 0 and 5"},
      {"dmFindOrigin=FO_SOMEWHERE", "dmFindOrigin takes 0..5"},
      {"dmScale=auto", "dmScale takes a whole number"},
      {"DMF_COMBINE=yes", "DMF_COMBINE takes 0 or 1"},
      {"dmSize=100", "dmSize cannot be changed"},
      {"dmDeviceName="
       "123456789012345678901234567890123456789012345678901234567890",
       "at most 51 bytes"},
      {"dmWhatever=1", "unknown setting 'dmWhatever'"},
      {"=1", "is not NAME=VALUE"},
      {"dmOvercut", "is not NAME=VALUE"},
  };
  for (const Case& c : cases) {
    // Each bad assignment also spoils a good one beside it.
    CliRun r = Run({"set", "dmOvercut=99", c.assignment});
    EXPECT_EQ(r.status, 1) << c.assignment;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.assignment << ": " << r.err;
    EXPECT_NE(r.err.find("nothing changed"), std::string::npos);
    // Any refused assignment stops the whole command, so the good dmOvercut=99 beside it is not
    // saved either.
    EXPECT_EQ(ReadWholeFile(file_), before) << c.assignment;
  }
}

TEST_F(CliSettings, DefaultsRestoreTheRecordAndUsageErrorsAreReported) {
  ASSERT_EQ(Run({"set", "dmOvercut=40", "DMF_RUBBER=1"}).status, 0);
  // defaults marks the record absent and resets its values, as the reload below checks.
  ASSERT_EQ(Run({"defaults"}).status, 0);
  AppSettings o = Reload();
  EXPECT_FALSE(o.DevPresent());
  EXPECT_EQ(o.userDevMode.dmOvercut, 0);
  EXPECT_EQ(o.userDevMode.Flags, 0x94);

  // Usage errors (no subcommand, set with no assignment, an unknown subcommand, an extra argument)
  // exit with 2 instead of 1 and point to the help.
  for (const Args& args : {Args{}, Args{"set"}, Args{"frob"}, Args{"show", "extra"}}) {
    CliRun r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Run 'orvexprint settings --help'"), std::string::npos) << r.err;
  }
}

TEST_F(CliSettings, ReportsAFileItCannotSave) {
  // A folder at the file's path makes the save fail, and the command must neither remove nor
  // replace it.
  std::filesystem::create_directory(file_);  // a folder where the file should be
  CliRun r = Run({"set", "dmOvercut=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not saved"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST(CliSettingsProgram, UsesTheSettingsFileInTheHomeFolderByDefault) {
  TempDir home;
  // Runs the real binary through the shell with only HOME pointing at an empty folder; 2>&1 brings
  // error text into the failure message.
  const std::string command =
      "HOME='" + home.Path().string() + "' '" ORVEX_CLI_PATH "' settings set dmOvercut=12 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  std::string output;
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  EXPECT_EQ(::pclose(p), 0) << output;

  // The file the program is expected to have chosen inside the home folder.
  AppSettings o(home.File(".OrvexPrintMac.ini"), ScreenSize{4000, 4000});
  o.Load();
  EXPECT_TRUE(o.DevPresent());
  EXPECT_EQ(o.userDevMode.dmOvercut, 12);
}

// Twenty programs change twenty different fields at the same moment: every
// change each of them reported is in the file afterwards.
TEST(CliSettingsProgram, ConcurrentSetsOfDifferentFieldsAllSurvive) {
  TempDir dir;
  const std::string file = dir.File("settings.ini");
  std::vector<std::string> assignments;
  for (int tool = 1; tool <= 8; ++tool) {
    assignments.push_back("dmVelocity" + std::to_string(tool) + "=" + std::to_string(40 + tool));
    assignments.push_back("dmForce" + std::to_string(tool) + "=" + std::to_string(100 + tool));
  }
  for (const char* a : {"dmOvercut=33", "dmCopies=3", "dmScale=120", "DMF_MIRRORX=1"})
    assignments.push_back(a);
  // The count check keeps the headline's twenty true if the lists above change.
  ASSERT_EQ(assignments.size(), 20u);

  std::vector<pid_t> programs;
  for (std::string& assignment : assignments) {
    std::vector<std::string> args{ORVEX_CLI_PATH, "settings", "--settings", file, "set", assignment};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output (fd 1) goes to /dev/null; standard error is kept.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // All twenty are started before any is waited for, so their saves overlap.
    ASSERT_EQ(::posix_spawn(&pid, ORVEX_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    programs.push_back(pid);
  }
  for (const pid_t pid : programs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  CutterSettings expected{};
  // The constructor's values without a Load, i.e. the defaults the programs started from.
  AppSettings defaults(file, ScreenSize{4000, 4000});
  expected = defaults.userDevMode;
  // Applies every assignment in-process; an empty string means it was accepted. The result is the
  // record the file should hold once all twenty saves have merged.
  for (const std::string& a : assignments) ASSERT_EQ(ApplySettingAssignment(expected, a), "") << a;
  AppSettings o(file, ScreenSize{4000, 4000});
  o.Load();
  for (const SettingsField& f : SettingsFields()) {
    // Text fields are excluded from the comparison; none of the assignments sets one.
    if (f.type == FieldType::FtText) continue;
    EXPECT_EQ(GetFieldValue(o.userDevMode, f), GetFieldValue(expected, f)) << f.name;
  }
  // DMF_MIRRORX is a flag, not a field, so Flags is compared separately.
  EXPECT_EQ(o.userDevMode.Flags, expected.Flags);
}

}  // namespace
