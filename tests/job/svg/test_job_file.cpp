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
      {"vertex file", VertexJob().MoveTo(0, 0).LineTo(72, 0).Bytes(), false},
      {"empty", "", false},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), true},
      {"a comment before the root", "<!-- licence -->\n<svg/>", true},
      {"XML cut off before its root", "<?xml version=\"1.0\"?><!-- licence", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeSvg(c.head), c.svg) << c.name;
}

TEST(JobFile, ReadsEitherKindWhateverTheName) {
  TempDir dir;

  const std::string svgNamedTmp = dir.File("DivEduro.tmp");
  WriteWholeFile(svgNamedTmp, kLineSvg);
  JobFileRead read = ReadJobFile(svgNamedTmp);
  EXPECT_TRUE(read.svg);
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].anch.x, 72);
  EXPECT_EQ(read.records[1].anch.y, 0);

  // The root element after a licence longer than a first look at the file.
  const std::string licensed = dir.File("licensed.svg");
  WriteWholeFile(licensed,
                 "<?xml version=\"1.0\"?>\n<!--" + std::string(80 * 1024, 'L') + "-->\n" + kLineSvg);
  read = ReadJobFile(licensed);
  EXPECT_TRUE(read.svg);
  EXPECT_EQ(read.records.size(), 2u);

  const std::string vertexNamedSvg = dir.File("art.svg");
  WriteWholeFile(vertexNamedSvg, VertexRectangle(72, 36).Bytes() + "xyz");
  read = ReadJobFile(vertexNamedSvg);
  EXPECT_FALSE(read.svg);
  EXPECT_EQ(read.records.size(), 5u);
  EXPECT_EQ(read.ignoredBytes, 3u);
}

TEST(JobFile, FilesThatCannotBeReadGiveClearErrors) {
  TempDir dir;
  EXPECT_THROW(ReadJobFile(dir.File("missing.svg")), std::runtime_error);

  // A FIFO must neither hang the sniffing nor the read.
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ReadJobFile(fifo), std::runtime_error);

  // An SVG larger than the import takes is refused before it is parsed.
  const std::string huge = dir.File("huge.svg");
  WriteWholeFile(huge, "<svg xmlns=\"http://www.w3.org/2000/svg\">");
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxSvgFileBytes) + 1), 0);
  try {
    ReadJobFile(huge);
    ADD_FAILURE() << "a huge SVG was read";
  } catch (const SvgImportError& e) {
    EXPECT_NE(std::string(e.what()).find("is larger than 64 MB"), std::string::npos) << e.what();
  }

  // Errors name the file.
  const std::string bad = dir.File("bad.svg");
  WriteWholeFile(bad, "<svg><g></svg>");
  try {
    ReadJobFile(bad);
    ADD_FAILURE() << "bad XML was read";
  } catch (const SvgImportError& e) {
    EXPECT_NE(std::string(e.what()).find("SVG file \"" + bad + "\": not well-formed XML"), std::string::npos)
        << e.what();
  }

  // A compressed drawing (Inkscape's .svgz; here gzip of a small square)
  // is said to be one, not read as a broken vertex file.
  const std::string svgz = dir.File("square.svgz");
  WriteWholeFile(svgz,
                 std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\x45\x8C\x5B\x0A\x80\x20\x10\x45\xB7"
                             "\x22\xB3\x80\xC6\x8A\x7E\x42\xDD\x4B\x0F\x51\x31\x2B\x74\x68\x5A\x7E\x05\x45"
                             "\x7F\xF7\x70\x0E\x57\x95\xC3\x89\x33\x2D\x6B\xD1\xE0\x89\xF6\x1E\x91\x99\x2B"
                             "\x6E\xAB\x2D\x3B\x6C\xA4\x94\x78\x17\x20\x38\xCC\xE4\x35\xD4\x32\x25\x10\xDE"
                             "\x06\xE7\xE9\x25\xA3\xB2\x9D\xE8\x0B\xBA\xDF\xDE\xB3\x50\xDE\xA2\xD5\x30\x2E"
                             "\xC3\x14\x01\x8D\x7A\xCE\xCC\x05\xD8\x47\xA0\x0B\x74\x00\x00\x00",
                             111));
  EXPECT_TRUE(IsGzipFile(svgz));
  EXPECT_FALSE(IsGzipFile(bad));
  try {
    ReadJobFile(svgz);
    ADD_FAILURE() << "a compressed drawing was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(
        std::string(e.what()).find("\"" + svgz + "\" is compressed (gzip, as Inkscape's .svgz drawings are)"),
        std::string::npos)
        << e.what();
  }
}

}  // namespace
