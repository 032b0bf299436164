/*
 * Runs the dump command on the bundled sample and checks the tab-separated table it prints to
 * standard output, line by line. It also checks that the same table, with CR LF ends, appears in
 * the log file. Trailing bytes that make no whole record only give a warning. A missing file or a
 * bad record fails with status 1 and names the file and the record number, with nothing printed.
 * Bad arguments give status 2. SplitLines turns both the output and the log into line lists so
 * they can be compared directly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "job/vertex_file.h"
#include "settings/log.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";

// Splits on each separator and returns the text before it; for example "a\n\nb\n" gives {"a", "",
// "b"}. Text after the last separator is dropped, and the EXPECT flags it. Empty text gives no
// lines.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a line end";
  return lines;
}

class CliDump : public ::testing::Test {
 protected:
  int Run(const Args& args) { return RunCli(args, out_, err_); }
  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "cli"};
  LogScope logScope_{log_};
  std::ostringstream out_, err_;
};

}  // namespace

TEST_F(CliDump, DumpsTheSampleJobToStandardOutputAndTheLog) {
  ASSERT_EQ(Run({"dump", "--input", kSample}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");

  const std::vector<std::string> lines = SplitLines(out_.str(), "\n");
  // 2 + 3 + 13 = 18 lines: the header and the column line, one blank line before each of the 3
  // paths, and 13 records.
  ASSERT_EQ(lines.size(), 2u + 3u + 13u);  // header, one empty line per path, the records
  EXPECT_EQ(lines[0], "Tprocess10Form.dump");
  EXPECT_EQ(lines[1], "vnum\tanch.x\ty\tleft.x\ty\tright.x\ty\tprev.x\ty\tcolor\tc\tc\tm\ty\tk\tiscmyk\trgb");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "0\t0\t0\t0\t0\t0\t0\t0\t0\tFF0000FF\t0\t0\t0\t0\tfalse\tFFFFFF00");
  EXPECT_EQ(lines[4], "1\t288\t0\t288\t0\t0\t0\t0\t0\tFF0000FF\t0\t0\t0\t0\tfalse\tFFFFFF00");
  EXPECT_EQ(lines[8], "");
  // The ring is CMYK black; the colour column shows the file's word, the last one the reference colour.
  EXPECT_EQ(lines[9], "0\t120\t72\t120\t72\t120\t72\t120\t72\tFF000000\t0\t0\t0\t100\ttrue\tFF000000");
  EXPECT_EQ(lines[14], "");

  // The log holds the same table, undated, with CR LF line ends.
  const std::string logText = ReadWholeFile(log_.Current());
  // The log may hold other lines before the table, so the comparison starts at the header followed
  // by CR LF.
  const std::size_t tableStart = logText.find("Tprocess10Form.dump\r\n");
  ASSERT_NE(tableStart, std::string::npos) << logText;
  std::vector<std::string> logLines = SplitLines(logText.substr(tableStart), "\r\n");
  EXPECT_EQ(logLines, lines);
}

TEST_F(CliDump, WarnsAboutBytesAfterTheLastWholeRecord) {
  const std::string path = dir_.File("cut.tmp");
  // The three bytes "xyz" are too few for a record, so they follow the sample's 13 whole records.
  WriteWholeFile(path, ReadWholeFile(kSample) + "xyz");
  ASSERT_EQ(Run({"dump", "--input", path}), 0);
  EXPECT_NE(err_.str().find("warning: vertex file \"" + path +
                            "\" ends with 3 bytes after its last whole record (13)"),
            std::string::npos)
      << err_.str();
}

TEST_F(CliDump, BadInputFailsWithAMessageNamingTheFileAndRecord) {
  const std::string missing = dir_.File("missing.tmp");
  EXPECT_EQ(Run({"dump", "--input", missing}), 1);
  EXPECT_NE(err_.str().find("orvexprint dump: cannot open vertex file \"" + missing + "\""),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(out_.str(), "");

  VertexRecord bad;
  // The 1e300 value makes the record invalid. Appended after the sample's 13 records, it becomes
  // record 14. Standard output must stay empty, so nothing may be printed before the whole file
  // has been read.
  bad.anch.x = 1e300;
  const std::string corrupt = dir_.File("corrupt.tmp");
  WriteWholeFile(corrupt, ReadWholeFile(kSample) + VertexFileBytes({bad}));
  err_.str("");
  EXPECT_EQ(Run({"dump", "--input", corrupt}), 1);
  EXPECT_NE(err_.str().find("\"" + corrupt + "\", record 14"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CliDump, RejectsUnknownArgumentsAndAMissingValue) {
  // One run has an extra word with no option, the other has --input with no value; both are usage
  // errors.
  EXPECT_EQ(Run({"dump", "--input", kSample, "extra"}), 2);
  EXPECT_NE(err_.str().find("not expected: extra"), std::string::npos) << err_.str();
  EXPECT_EQ(Run({"dump", "--input"}), 2);
  EXPECT_EQ(out_.str(), "");
}
