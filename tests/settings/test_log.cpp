/*
 * Tests the rotating log writer against a temporary folder with its clock pinned, so time prefixes
 * and creation headers can be compared as exact text. Each file begins with a creation header, and
 * each opening of it adds a File Opened line. A file past its age or size limit takes one more
 * line and is then renamed to the first numbered name, pushing older numbered files up. Further
 * cases cover fragments held until a line ends, symbolic links planted in the log's place, many
 * writer threads, and how the process-wide log finds its folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings/log.h"
#include "settings/path_utils.h"
#include "support/temp_dir.h"

namespace {

using ClockPoint = std::chrono::system_clock::time_point;
namespace fs = std::filesystem;

// 13 March 2024, 14:05:09.123 local time.
ClockPoint FixedNow() {
  // Local calendar time: tm_mon counts from zero, so 2 is March, and a tm_isdst of -1 lets mktime
  // decide whether daylight saving applies.
  std::tm parts{};
  parts.tm_year = 2024 - 1900;
  parts.tm_mon = 2;
  parts.tm_mday = 13;
  parts.tm_hour = 14;
  parts.tm_min = 5;
  parts.tm_sec = 9;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts)) + std::chrono::milliseconds(123);
}

std::string Header(ClockPoint created) {
  return "File Created " + LogDateText(created) + "\r\n";
}

const std::string kOpened = "File Opened\r\n";

bool Exists(const std::string& path) {
  return fs::exists(path);
}

// Members are built in declaration order, so dir_ exists before log_ is pointed at it.
class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() : log_(dir_.Path().string(), "Prog") {
    log_.SetClock([this] { return now_; });
  }

  std::string Current() const { return dir_.File("Prog.log"); }
  std::string Numbered(int n) const { return dir_.File("Prog" + std::to_string(n) + ".log"); }
  // A file as an earlier run left it: header of the given date, then body.
  void WriteOldFile(const std::string& path, ClockPoint created, const std::string& body) const {
    WriteWholeFile(path, Header(created) + body);
  }

  TempDir dir_;
  ClockPoint now_ = FixedNow();
  LogOutput log_;
};

TEST(LogTimeText, PrefixIsDayAndTimeWithMilliseconds) {
  // Day of month, then the time to the millisecond; no month or year.
  EXPECT_EQ(LogTimePrefix(FixedNow()), "13.14:05:09.123");
}

TEST(LogTimeText, CreationDateFitsTenCharactersAndReadsBack) {
  const std::string text = LogDateText(FixedNow());
  EXPECT_EQ(text, "13/03/2024");
  ClockPoint date{};
  ASSERT_TRUE(ParseLogDate(text, date));
  EXPECT_EQ(LogDateText(date), text);
  // The parsed date falls within the same day as the time it was made from, at or before it.
  EXPECT_LE(date, FixedNow());
  EXPECT_GT(date + std::chrono::hours(24), FixedNow());
}

TEST(LogTimeText, RejectsWhatIsNoDate) {
  ClockPoint date{};
  // Refused: an impossible day, letters, unpadded numbers, other separators, trailing text and
  // empty text.
  for (const char* text : {"31/02/2024", "ab/cd/efgh", "1/3/2024", "13-03-2024", "13/03/2024x", ""}) {
    EXPECT_FALSE(ParseLogDate(text, date)) << text;
  }
}

TEST_F(LogFileTest, FirstLineCreatesTheFileWithHeaderAndTimePrefix) {
  // A true second argument asks for the time prefix; the first line also writes the header and
  // File Opened.
  log_.AddToLog("abc", true, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "13.14:05:09.123:abc\r\n");
  EXPECT_EQ(log_.State(), TSInitialized);

  // Later lines are appended without a second "File Opened".
  log_.AddToLog("def", false, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "13.14:05:09.123:abc\r\ndef\r\n");
}

TEST_F(LogFileTest, NewFileTakesTheUsersUmask) {
  // Umask 027 clears group write and all rights for others, so the new file is expected as 0640.
  const mode_t previous = ::umask(027);
  log_.AddToLog("abc", true, true);
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(Current().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A link planted where the log file goes is never written through: neither a
// dangling one (which would create its target anywhere) nor one to a file
// (which would be overwritten or appended to).
TEST_F(LogFileTest, SymbolicLinkInPlaceOfTheLogIsNeverFollowed) {
  struct Case {
    const char* name;
    std::string target;  // empty: a dangling link
  };
  const std::string small = "secret";
  const std::string large(200, 'L');
  // Covers a dangling link and links to files shorter and longer than the header, and checks each
  // target for being left unwritten.
  for (const Case& c : {Case{"dangling", ""}, Case{"small file", small}, Case{"large file", large}}) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.File(std::string("target-") + c.name);
    if (!c.target.empty()) WriteWholeFile(target, c.target);
    fs::remove(Current());
    fs::create_symlink(target, Current());
    // A fresh writer for each case has not yet opened the file, so each case goes through the
    // first-open path.
    LogOutput fresh(dir_.Path().string(), "Prog");
    fresh.AddToLog("line", true, true);
    fresh.AddToLog("another", true, true);
    if (c.target.empty())
      EXPECT_FALSE(fs::exists(target)) << "the link's target must not be created";
    else
      EXPECT_EQ(ReadWholeFile(target), c.target);
    EXPECT_TRUE(fs::is_symlink(Current()));
  }
}

TEST(LogFileSafety, QuoteInThePathRunsNothing) {
  TempDir dir;
  // Were the path ever handed to a shell in single quotes, this directory
  // name would close the quote and create "injected".
  const std::string marker = dir.File("injected");
  const std::string logDir = dir.Path().string() + "/a'; touch " + marker + "; '";
  CreatePath(logDir + "/");
  ASSERT_TRUE(fs::is_directory(logDir));

  LogOutput log(logDir, "Prog");
  log.AddToLog("line", true, true);

  EXPECT_TRUE(Exists(logDir + "/Prog.log"));
  EXPECT_FALSE(Exists(marker));
}

TEST_F(LogFileTest, DatePrefixRule) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Only text whose first character is 0 to 3 and whose third is a dot is left unprefixed; shorter
  // text and empty text get the prefix.
  const std::vector<Case> cases = {
      {"13.already", "13.already"},      // looks prefixed: left alone
      {"ab", "13.14:05:09.123:ab"},      // too short to be prefixed
      {"4x.y", "13.14:05:09.123:4x.y"},  // first character not 0..3
      {"12:x", "13.14:05:09.123:12:x"},  // third character not "."
      {"", "13.14:05:09.123:"},
  };
  std::string expected = Header(now_) + kOpened;
  for (const Case& c : cases) {
    log_.AddToLog(c.text, true, true);
    expected += c.written + "\r\n";
  }
  EXPECT_EQ(ReadWholeFile(Current()), expected);
}

TEST_F(LogFileTest, LineEndIsNormalisedToOneCrLf) {
  // Any run of CR and LF at the end is replaced by one CRLF.
  log_.AddToLog("x\r\n\r\n", false, true);
  log_.AddToLog("y\n", false, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "x\r\ny\r\n");
}

TEST_F(LogFileTest, FragmentsWaitForTheCarriageReturn) {
  // With the third argument false the text waits in memory, and no file exists until a line is
  // completed.
  log_.AddToLog("a", false, false);
  log_.AddToLog("b", false, false);
  EXPECT_FALSE(Exists(Current()));
  log_.AddToLog("c", false, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "abc\r\n");

  // A fragment that brings its own CR is written at once, behind what waited.
  log_.AddToLog("d", false, false);
  // The CR inside e\rf flushes the waiting d and all of e\rf as they are, with no CRLF added.
  log_.AddToLog("e\rf", false, false);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "abc\r\nde\rf");
}

TEST_F(LogFileTest, FileOlderThanItsAgeLimitIsWrittenOnceMoreThenRetired) {
  // Eight days is past the seven-day age limit (Old() is 7 below), yet the line is still appended
  // before the file becomes Prog1.log.
  WriteOldFile(Current(), now_ - std::chrono::hours(24 * 8), "old\r\n");
  log_.AddToLog("last", false, true);
  EXPECT_FALSE(Exists(Current()));
  EXPECT_EQ(ReadWholeFile(Numbered(1)),
            Header(now_ - std::chrono::hours(24 * 8)) + "old\r\n" + kOpened + "last\r\n");

  // After retirement the next line starts a new file with today's header.
  log_.AddToLog("first", false, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "first\r\n");
}

TEST_F(LogFileTest, RecentFileIsContinued) {
  // Three days is within the limit, so the same file grows and no numbered file appears.
  WriteOldFile(Current(), now_ - std::chrono::hours(24 * 3), "old\r\n");
  log_.AddToLog("more", false, true);
  EXPECT_EQ(ReadWholeFile(Current()),
            Header(now_ - std::chrono::hours(24 * 3)) + "old\r\n" + kOpened + "more\r\n");
  EXPECT_FALSE(Exists(Numbered(1)));
}

TEST_F(LogFileTest, FileOverTheSizeLimitIsRetiredAfterOneMoreLine) {
  // One byte over the default limit of 3145728 retires the file; a file exactly at the limit is
  // kept.
  for (const std::size_t size : {std::size_t{3145729}, std::size_t{3145728}}) {
    SCOPED_TRACE(size);
    fs::remove(Current());
    fs::remove(Numbered(1));
    LogOutput fresh(dir_.Path().string(), "Prog");
    fresh.SetClock([this] { return now_; });
    const std::string header = Header(now_);
    // Pads the file with x after a real header, so its size is exactly the case's value.
    WriteWholeFile(Current(), header + std::string(size - header.size(), 'x'));

    fresh.AddToLog("line", false, true);
    const bool rotated = size > 3145728;
    EXPECT_EQ(Exists(Current()), !rotated);
    const std::string written = ReadWholeFile(rotated ? Numbered(1) : Current());
    // Either way the line was written first: 13 bytes of File Opened, plus 6 for the line and its
    // CRLF.
    EXPECT_EQ(written.size(), size + kOpened.size() + 6);
  }
}

TEST_F(LogFileTest, GrowthDuringTheRunRetiresTheFile) {
  // The header is 25 bytes and File Opened 13, so the first line leaves 25 + 13 + 42 = 80 bytes;
  // the limit is checked before writing, so only the second line triggers retirement.
  log_.SetMaxSize(60);
  log_.AddToLog(std::string(40, 'a'), false, true);  // header + opened + 42 bytes: over 60
  EXPECT_TRUE(Exists(Current()));
  log_.AddToLog("b", false, true);  // size test sees the file before this line
  EXPECT_FALSE(Exists(Current()));
  EXPECT_EQ(ReadWholeFile(Numbered(1)), Header(now_) + kOpened + std::string(40, 'a') + "\r\nb\r\n");
  // After retirement the writer is back in its uninitialised state, so the next line opens a fresh
  // file.
  EXPECT_EQ(log_.State(), TSUnInitialized);
}

TEST_F(LogFileTest, RotationShiftsTheNumberedFilesAndDropsTheOldest) {
  // Fills all fifteen numbered slots, each holding its own number, to trace the shift.
  for (int n = 1; n <= 15; ++n) WriteWholeFile(Numbered(n), std::to_string(n));
  // A creation date that cannot be read makes the writer retire the file.
  WriteWholeFile(Current(), "File Created not a date\r\n");
  log_.AddToLog("x", false, true);

  EXPECT_FALSE(Exists(Current()));
  EXPECT_EQ(ReadWholeFile(Numbered(1)), "File Created not a date\r\n" + kOpened + "x\r\n");
  // Each numbered file moved up one, so the old 15 was dropped rather than becoming 16.
  for (int n = 2; n <= 15; ++n) EXPECT_EQ(ReadWholeFile(Numbered(n)), std::to_string(n - 1)) << n;
  EXPECT_FALSE(Exists(Numbered(16)));
}

TEST_F(LogFileTest, RotationSkipsMissingFiles) {
  WriteWholeFile(Numbered(2), "2");
  WriteWholeFile(Current(), "File Created not a date\r\n");
  log_.AddToLog("x", false, true);
  // The missing Prog1 is skipped: Prog2 moves to Prog3 and the current file takes Prog1.
  EXPECT_TRUE(Exists(Numbered(1)));
  EXPECT_FALSE(Exists(Numbered(2)));
  EXPECT_EQ(ReadWholeFile(Numbered(3)), "2");
}

TEST_F(LogFileTest, ShortExistingFileGetsItsHeaderRewritten) {
  // Ten bytes cannot hold a creation header, so the file is started over and its old content is
  // gone.
  WriteWholeFile(Current(), "0123456789");
  log_.AddToLog("x", false, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "x\r\n");
}

TEST_F(LogFileTest, MissingDirectoryIsCreatedAfterTheFirstLostLine) {
  LogOutput nested(dir_.File("a/b"), "Prog");
  // The first line finds no folder and is lost, but the folder is made, so the next line gets a
  // file.
  nested.AddToLog("lost", false, true);
  EXPECT_TRUE(fs::is_directory(dir_.File("a/b")));
  EXPECT_FALSE(Exists(dir_.File("a/b/Prog.log")));

  nested.AddToLog("kept", false, true);
  const std::string text = ReadWholeFile(dir_.File("a/b/Prog.log"));
  EXPECT_NE(text.find(kOpened + "kept\r\n"), std::string::npos);
  EXPECT_EQ(text.find("lost"), std::string::npos);
}

TEST_F(LogFileTest, FileRemovedDuringTheRunIsStartedAfresh) {
  log_.AddToLog("one", false, true);
  fs::remove(Current());
  log_.AddToLog("lost", false, true);  // reopening fails: the line is lost
  EXPECT_EQ(log_.State(), TSUnInitialized);
  // The reset state makes the next line create the file anew, with a fresh header.
  log_.AddToLog("two", false, true);
  EXPECT_EQ(ReadWholeFile(Current()), Header(now_) + kOpened + "two\r\n");
}

TEST(LogOutputNames, DirectoryAndFileNames) {
  // An empty directory means the working directory, and a missing trailing slash is added.
  LogOutput log("", "Prog");
  EXPECT_EQ(log.Directory(), "./");
  EXPECT_EQ(log.Current(), "./Prog.log");
  log.SetDirectory("logs");
  EXPECT_EQ(log.Directory(), "logs/");
  log.SetDirectory("/var/logs/");
  log.SetExtension("txt");
  log.SetBaseName("Other");
  EXPECT_EQ(log.Current(), "/var/logs/Other.txt");
  // Numbered files put the number between the base name and the extension.
  EXPECT_EQ(log.Numbered(15), "/var/logs/Other15.txt");
  EXPECT_EQ(log.MaxSize(), 3145728);
  EXPECT_EQ(log.NumFiles(), 15);
  EXPECT_EQ(log.Old(), 7);
}

TEST_F(LogFileTest, LinesFromManyThreadsStayWhole) {
  log_.SetClock(nullptr);
  // Four threads write 200 prefixed lines each; every line is expected whole with its own CRLF,
  // and File Opened no second time.
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i)
        log_.AddToLog("thread" + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (std::thread& w : writers) w.join();

  const std::string text = ReadWholeFile(Current());
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      EXPECT_NE(text.find(":thread" + std::to_string(t) + " line " + std::to_string(i) + "\r\n"),
                std::string::npos);
    }
  }
  // Equal first and last positions mean File Opened occurs no more than once.
  EXPECT_EQ(text.find(kOpened), text.rfind(kOpened));
}

TEST(ProcessLog, DiscardsUntilItsLocationIsSet) {
  // Before a location is set, the process log has an empty base name and drops what it is given.
  EXPECT_EQ(Logout().BaseName(), "");
  Logout().AddToLog("nowhere");  // must not write into the working directory
  EXPECT_FALSE(Exists(Logout().Current()));
}

TEST(ProcessLog, LocationIsLogsBesideTheProgram) {
  TempDir dir;
  // The folder is logs beside the program's folder and is created at once; the base name is the
  // program file's name.
  InitLogLocation(dir.File("bin/Prog"));
  EXPECT_EQ(Logout().Directory(), dir.File("bin/logs") + "/");
  EXPECT_EQ(Logout().BaseName(), "Prog");
  EXPECT_TRUE(fs::is_directory(dir.File("bin/logs")));
  Logout().SetBaseName("");  // back to discarding before the folder goes away
}

TEST(ProcessLog, AnInstalledProgramLogsToTheUsersStateFolder) {
  TempDir dir;
  // logs/ cannot be made beside the program (a file of that name is in the way).
  fs::create_directories(dir.File("bin"));
  WriteWholeFile(dir.File("bin/logs"), "");
  const std::string program = dir.File("bin/orvexprint");
  // A file named logs beside the program blocks that choice, so the absolute state folder is used,
  // with the program's name and logs below it, and is created.
  EXPECT_EQ(LogDirectoryFor(program, dir.File("state").c_str(), dir.File("home").c_str()),
            dir.File("state") + "/orvexprint/logs/");
  EXPECT_TRUE(fs::is_directory(dir.File("state/orvexprint/logs")));
  // No (or a relative) XDG_STATE_HOME: the default under the home folder.
  EXPECT_EQ(LogDirectoryFor(program, "relative", dir.File("home").c_str()),
            dir.File("home") + "/.local/state/orvexprint/logs/");
  EXPECT_EQ(LogDirectoryFor(program, nullptr, dir.File("home").c_str()),
            dir.File("home") + "/.local/state/orvexprint/logs/");
  // A writable folder beside the program wins.
  EXPECT_EQ(LogDirectoryFor(dir.File("app/orvexprint"), dir.File("state").c_str(), nullptr),
            dir.File("app/logs/"));
  // Unless someone planted a link where its log file goes.
  fs::create_symlink(dir.File("elsewhere.log"), dir.File("app/logs/orvexprint.log"));
  // The planted link makes the folder beside the program be passed over, and the link's target is
  // not created.
  EXPECT_EQ(LogDirectoryFor(dir.File("app/orvexprint"), dir.File("state").c_str(), nullptr),
            dir.File("state") + "/orvexprint/logs/");
  EXPECT_FALSE(Exists(dir.File("elsewhere.log")));
}

TEST(ProcessLog, ScopeRedirectsTheProcessLog) {
  TempDir dir;
  LogOutput mine(dir.Path().string(), "Mine");
  {
    // While the scope lives, Logout() returns the given writer; after it ends, Logout() no longer
    // does.
    LogScope scope(mine);
    EXPECT_EQ(&Logout(), &mine);
    Logout().AddToLog("here");
  }
  EXPECT_NE(&Logout(), &mine);
  EXPECT_NE(ReadWholeFile(dir.File("Mine.log")).find(":here\r\n"), std::string::npos);
}

TEST(ProcessLog, ExecutablePathFindsTheRunningProgram) {
  // The argument does not change the result, null included: the path of the running test program
  // is found either way.
  const std::string path = ExecutablePath("ignored");
  EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(ExecutablePath(nullptr), path);
}

}  // namespace
