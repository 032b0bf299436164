// Writing the command text to the file the user names: whatever is at the
// path is treated as the user meant it, and nothing the user owns is ever
// damaged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app/delivery.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A short command text, small enough to compare byte for byte; the larger writes below start from
// it.
const std::string kText = "BJ5;\n\nPAPU0,0PDPR1016,0;\nPG0;\n";

// lstat reports a symbolic link or a pipe itself rather than what it leads to, so the type checks
// see the path as the user left it.
mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// Counts every entry in the folder; the tests use it to see that no temporary file was left beside
// the output.
int EntriesIn(const TempDir& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++n;
  return n;
}

TEST(CommandFile, ReplacesARegularFileWholeKeepingItsPermissions) {
  TempDir dir;
  const std::string out = dir.File("job.hpgl");
  // The old content is far longer than kText, so any of it left past the new end would fail the
  // comparison below.
  WriteWholeFile(out, std::string(100000, 'x'));  // an older, longer job
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(WriteCommandFile(out, kText).IsOk());
  EXPECT_EQ(ReadWholeFile(out), kText);
  // Only the permission bits are compared; the 0640 set above must survive the replacement.
  EXPECT_EQ(Mode(out) & 07777, 0640u);
  EXPECT_EQ(EntriesIn(dir), 1);  // no temporary file left beside it
}

TEST(CommandFile, FollowsASymbolicLinkAndReplacesItsTarget) {
  TempDir dir;
  const std::string real = dir.File("real.hpgl");
  const std::string link = dir.File("link.hpgl");
  WriteWholeFile(real, "old");
  fs::create_symlink("real.hpgl", link);  // relative, as users make them
  ASSERT_TRUE(WriteCommandFile(link, kText).IsOk());
  // The link must still be a link after the write, with only its target's content changed.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(real), kText);

  // A link to a file that does not exist yet creates that file.
  const std::string dangling = dir.File("dangling.hpgl");
  fs::create_symlink(dir.File("new.hpgl"), dangling);
  ASSERT_TRUE(WriteCommandFile(dangling, kText).IsOk());
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadWholeFile(dir.File("new.hpgl")), kText);
}

TEST(CommandFile, WritesThroughANamedPipeToTheProgramReadingIt) {
  TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // Nobody reading: refused at once, not a hang, and the pipe stays a pipe.
  const Result alone = WriteCommandFile(pipe, kText);
  EXPECT_FALSE(alone.IsOk());
  EXPECT_NE(alone.message.find("no program is reading"), std::string::npos) << alone.message;
  EXPECT_TRUE(S_ISFIFO(Mode(pipe)));

  // A reader gets the whole text, larger than the pipe's buffer.
  const std::string big = kText + std::string(300000, 'y');
  // O_NONBLOCK keeps this open from waiting for a writer. The reader then runs on its own thread,
  // so the pipe drains while WriteCommandFile is still writing.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto received = std::async(std::launch::async, [reader] {
    std::string data;
    char buf[4096];
    pollfd in{reader, POLLIN, 0};
    while (::poll(&in, 1, 5000) > 0) {
      const ssize_t n = ::read(reader, buf, sizeof buf);
      if (n <= 0) break;  // the writer closed
      data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(reader);
    return data;
  });
  const Result written = WriteCommandFile(pipe, big);
  EXPECT_TRUE(written.IsOk()) << written.message;
  // get() waits for the reader, which ends when the writer closes and read returns 0, or after 5
  // seconds without data.
  EXPECT_EQ(received.get(), big);
  EXPECT_TRUE(S_ISFIFO(Mode(pipe)));
  // The pipe is the only entry, so no temporary file was made beside it.
  EXPECT_EQ(EntriesIn(dir), 1);
}

TEST(CommandFile, WritesThroughACharacterDevice) {
  // A pseudo-terminal pair: the path from ptsname is a character device, and whatever is written
  // to it is read back here from the master side, polling up to 2 seconds at a time until the 4
  // bytes arrive.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string device = ::ptsname(master);
  const Result result = WriteCommandFile(device, "PG0;");
  EXPECT_TRUE(result.IsOk()) << result.message;
  EXPECT_TRUE(S_ISCHR(Mode(device)));
  std::string got;
  char buf[64];
  pollfd in{master, POLLIN, 0};
  while (got.size() < 4 && ::poll(&in, 1, 2000) > 0) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "PG0;");
  ::close(master);
}

TEST(CommandFile, RefusesWhatItMustNotReplaceAndLeavesItAsItWas) {
  TempDir dir;
  const std::string readOnly = dir.File("read-only.hpgl");
  WriteWholeFile(readOnly, "keep");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const std::string folder = dir.File("folder.hpgl");
  fs::create_directory(folder);
  const std::string socketPath = dir.File("socket");
  // A path below a plain file, and one in a folder that does not exist.
  const std::string belowFile = readOnly + "/job.hpgl";
  const std::string missingFolder = dir.File("missing/job.hpgl");

  // Each case pairs a path with a phrase the failure message must contain.
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  } cases[] = {
      {"read-only file", readOnly, "read-only"},
      {"folder", folder, "it is a folder"},
      {"missing folder", missingFolder, "the folder does not exist"},
      {"below a file", belowFile, "Not a directory"},
      {"NUL in the name", std::string("job\0.hpgl", 9), "NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = WriteCommandFile(c.path, kText);
    EXPECT_FALSE(result.IsOk());
    EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
  }
  EXPECT_EQ(ReadWholeFile(readOnly), "keep");
  EXPECT_EQ(Mode(readOnly) & 07777, 0444u);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(dir.File("missing")));
  // Only the read-only file and the folder exist, so none of the failed writes created anything.
  EXPECT_EQ(EntriesIn(dir), 2);
}

TEST(CommandFile, RemovesOnlyItsOwnStaleTemporaryFiles) {
  TempDir dir;
  const std::string out = dir.File("job.hpgl");
  const std::string stale = dir.File(".job.hpgl.orvex-tmp-a1b2c3");
  const std::string young = dir.File(".job.hpgl.orvex-tmp-d4e5f6");
  const std::string others[] = {dir.File(".job.hpgl.backup"), dir.File(".job.hpgl.orvex-tmp-a1b2c3d"),
                                dir.File(".other.hpgl.orvex-tmp-a1b2c3"),
                                dir.File(".job.hpgl.orvex-tmp-A1B2C3")};
  for (const std::string& f : {stale, young}) WriteWholeFile(f, "partial");
  for (const std::string& f : others) WriteWholeFile(f, "mine");
  // Access and modification times set 120 seconds back make these files count as stale.
  const timeval old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  // The near-miss names are aged too, so only their names protect them: a longer suffix, another
  // base name, upper-case letters or another ending.
  for (const std::string& f : {stale, others[0], others[1], others[2], others[3]})
    ASSERT_EQ(::utimes(f.c_str(), old), 0);

  ASSERT_TRUE(WriteCommandFile(out, kText).IsOk());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));  // may belong to a write still running
  for (const std::string& f : others) EXPECT_EQ(ReadWholeFile(f), "mine") << f;
}

}  // namespace
