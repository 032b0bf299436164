// Reading a job file: SVG or vertex file told apart by content, whatever
// the file is called, and files that must not be read whole or at all.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "job/svg/job_file.h"
#include "job/svg/svg_import.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

const std::string kLineSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="72pt" height="72pt" viewBox="0 0 72 72">)"
    R"(<line x1="0" y1="72" x2="72" y2="72" stroke="black"/></svg>)";

TEST(JobFile, SvgIsToldApartByContent) {
  struct Case {
    const char* name;
    std::string head;
    bool svg;
  } cases[] = {
      {"bare root", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},
      {"declaration, doctype, comment", "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<!-- x -->\n<svg>", true},
      {"byte-order mark and blanks", "\xEF\xBB\xBF \r\n\t<svg\nwidth=\"1\">", true},
      {"prefixed root", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">", true},
      {"other XML", "<?xml version=\"1.0\"?><html><p>svg</p></html>", false},
      {"a longer element name", "<svgx/>", false},
      {"text first", "hello <svg>", false},
      {"vertex file", TVertexJob().MoveTo(0, 0).LineTo(72, 0).Bytes(), false},
      {"empty", "", false},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), true},
      {"a comment before the root", "<!-- licence -->\n<svg/>", true},
      {"XML cut off before its root", "<?xml version=\"1.0\"?><!-- licence", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeSvg(c.head), c.svg) << c.name;
}

TEST(JobFile, ReadsEitherKindWhateverTheName) {
  TTempDir dir;

  const std::string svgNamedTmp = dir.file("DivEduro.tmp");
  WriteWholeFile(svgNamedTmp, kLineSvg);
  TJobFileRead read = ReadJobFile(svgNamedTmp);
  EXPECT_TRUE(read.svg);
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].anch.x, 72);
  EXPECT_EQ(read.records[1].anch.y, 0);

  // The root element after a licence longer than a first look at the file.
  const std::string licensed = dir.file("licensed.svg");
  WriteWholeFile(licensed, "<?xml version=\"1.0\"?>\n<!--" + std::string(80 * 1024, 'L') + "-->\n" + kLineSvg);
  read = ReadJobFile(licensed);
  EXPECT_TRUE(read.svg);
  EXPECT_EQ(read.records.size(), 2u);

  const std::string vertexNamedSvg = dir.file("art.svg");
  WriteWholeFile(vertexNamedSvg, VertexRectangle(72, 36).Bytes() + "xyz");
  read = ReadJobFile(vertexNamedSvg);
  EXPECT_FALSE(read.svg);
  EXPECT_EQ(read.records.size(), 5u);
  EXPECT_EQ(read.ignoredBytes, 3u);
}

TEST(JobFile, FilesThatCannotBeReadGiveClearErrors) {
  TTempDir dir;
  EXPECT_THROW(ReadJobFile(dir.file("missing.svg")), std::runtime_error);

  // A FIFO must neither hang the sniffing nor the read.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ReadJobFile(fifo), std::runtime_error);

  // An SVG larger than the import takes is refused before it is parsed.
  const std::string huge = dir.file("huge.svg");
  WriteWholeFile(huge, "<svg xmlns=\"http://www.w3.org/2000/svg\">");
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxSvgFileBytes) + 1), 0);
  try {
    ReadJobFile(huge);
    ADD_FAILURE() << "a huge SVG was read";
  } catch (const TSvgImportError& e) {
    EXPECT_NE(std::string(e.what()).find("is larger than 64 MB"), std::string::npos) << e.what();
  }

  // Errors name the file.
  const std::string bad = dir.file("bad.svg");
  WriteWholeFile(bad, "<svg><g></svg>");
  try {
    ReadJobFile(bad);
    ADD_FAILURE() << "bad XML was read";
  } catch (const TSvgImportError& e) {
    EXPECT_NE(std::string(e.what()).find("SVG file \"" + bad + "\": not well-formed XML"), std::string::npos)
        << e.what();
  }
}

}  // namespace
