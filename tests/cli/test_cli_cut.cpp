// orvexprint cut and preview end to end: small vertex files cut to a file and
// compared with command text worked out by hand, preview size lines and
// pictures, and clear failures for bad input.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"
#include "cli/commands.h"
#include "settings/log.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

// The size lines show that 72 file units make one inch: kLine is 1 inch long, kSquare is 1 x 1,
// and kWide is 2 x 1.
const VertexJob kLine = VertexJob().MoveTo(0, 0).LineTo(72, 0);
const VertexJob kSquare = VertexRectangle(72, 72);
const VertexJob kWide = VertexRectangle(144, 72);

// Each test writes its job to job.tmp. settings.ini is not created up front, so tests that need
// stored values write it themselves, and the rest run with default settings.
class CliCut : public CliFixture {
 protected:
  std::string Job(const VertexJob& job) {
    WriteWholeFile(input_, job.Bytes());
    return input_;
  }

  std::string input_ = dir_.File("job.tmp");
  std::string settings_ = dir_.File("settings.ini");
  std::string output_ = dir_.File("out.txt");
};

// With the default settings (combine, sort by distance, loops counter-
// clockwise, 127 units between jobs): one inch is 1016 plotter units, the
// file's y turns downwards and back again, and every path starts a line.
TEST_F(CliCut, WritesTheCommandTextWorkedOutByHand) {
  struct Case {
    const char* name;
    const VertexJob& job;
    const char* text;
    const char* sizeLine;
  } cases[] = {
      // A two-point line is cut toward decreasing x in counter-clockwise mode.
      {"line", kLine, "BJ5;\n\nPAPU1016,0PDPRPA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n",
       "Preview size (1,0) inches  (2.54,0) cm   2 segments\n"},
      // The square closes on itself and already runs counter-clockwise.
      {"square", kSquare, "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n",
       "Preview size (1,1) inches  (2.54,2.54) cm   5 segments\n"},
  };
  // The desktop app's choice of cutter, which the command line leaves alone.
  WriteWholeFile(settings_, "[settings]\nPrinterName=lan192.168.1.20\n");
  // Each case must exit 0, write exactly the expected text, print its size line to out_, and name
  // the written file on err_.
  for (const Case& c : cases) {
    ASSERT_EQ(Run({"cut", "--input", Job(c.job), "--settings", settings_, "--output", output_}), 0)
        << c.name << ": " << err_.str();
    // The 72-unit sides become 1016 plotter units, as one inch.
    EXPECT_EQ(ReadWholeFile(output_), c.text) << c.name;
    EXPECT_EQ(out_.str(), c.sizeLine) << c.name;
    EXPECT_EQ(err_.str(), "file written: \"" + output_ + "\"\n") << c.name;
  }
  EXPECT_EQ(ReadWholeFile(settings_), "[settings]\nPrinterName=lan192.168.1.20\n")
      << "the command line's cut changes not the app's selected port";
}

TEST_F(CliCut, ACutLeavesTheStoredWindowPositionAlone) {
  // The command line has no screen: its 640 x 480 fallback must not reach the file.
  const std::string stored = "[settings]\nLeft=1200\nTop=300\nWidth=953\nHeight=700\n";
  WriteWholeFile(settings_, stored);
  ASSERT_EQ(Run({"cut", "--input", Job(kSquare), "--settings", settings_, "--output", output_}), 0)
      << err_.str();
  // Only the prefix is compared, since the file may gain other keys after the stored lines. Runs
  // with --output and with --port none must both keep the position.
  EXPECT_EQ(ReadWholeFile(settings_).substr(0, stored.size()), stored);
  ASSERT_EQ(Run({"cut", "--input", input_, "--settings", settings_, "--port", "none"}), 0) << err_.str();
  EXPECT_EQ(ReadWholeFile(settings_).substr(0, stored.size()), stored);
}

// No --width or --height is given, so the default preview size is used.
TEST_F(CliCut, PreviewPrintsTheSizeLineAsTheMainWindowShowsIt) {
  // Default settings: origin upper right, so the preview is turned a quarter.
  ASSERT_EQ(Run({"preview", "--input", Job(kWide), "--settings", settings_}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "Preview size (1.11,2.07) inches  (2.82,5.26) cm   5 segments\n");

  WriteWholeFile(settings_, "[settings]\nOriginLocation=3\n");  // lower right: no turn
  ASSERT_EQ(Run({"preview", "--input", input_, "--settings", settings_, "--width", "300", "--height", "200"}),
            0)
      << err_.str();
  // The turn and the new window size both change the size line. The width and height are not
  // simply swapped (1.11 x 2.07 becomes 2.11 x 1.07).
  EXPECT_EQ(out_.str(), "Preview size (2.11,1.07) inches  (5.36,2.72) cm   5 segments\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CliCut, APreviewPictureNeverReplacesWhatCannotTakeIt) {
  const std::string pipe = dir_.File("pipe.svg");
  // A FIFO and a directory, both named as .svg files, are targets that cannot take a picture. Each
  // must make the command exit 1 and stay as it was.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir_.File("folder.svg");
  std::filesystem::create_directory(folder);
  for (const std::string& image : {pipe, folder}) {
    SCOPED_TRACE(image);
    // A pipe nobody reads must not hang the command.
    EXPECT_EQ(Run({"preview", "--input", Job(kLine), "--settings", settings_, "--image", image}), 1);
    EXPECT_NE(err_.str().find("cannot write picture file"), std::string::npos) << err_.str();
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// kLine has zero height, so any scale worked out from the height must still put no nan or inf into
// the SVG. With no size options, the picture is 947 x 455.
TEST_F(CliCut, PreviewPictureOfAFlatJobHasOnlyFiniteCoordinates) {
  const std::string image = dir_.File("preview.svg");
  ASSERT_EQ(Run({"preview", "--input", Job(kLine), "--settings", settings_, "--image", image}), 0)
      << err_.str();
  const std::string svg = ReadWholeFile(image);
  EXPECT_NE(svg.find("width=\"947\" height=\"455\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"#f8f8f8\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<path d=\"M"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
}

// The second MoveTo starts a second contour, so two path elements are expected and no line
// elements.
TEST_F(CliCut, PreviewPictureHasOnePathElementPerContour) {
  const VertexJob twoContours = VertexJob()
                                    .MoveTo(0, 0)
                                    .LineTo(72, 0)
                                    .LineTo(72, 72)
                                    .LineTo(0, 0)
                                    .MoveTo(100, 10)
                                    .LineTo(150, 10)
                                    .LineTo(150, 60);
  const std::string image = dir_.File("two.svg");
  ASSERT_EQ(Run({"preview", "--input", Job(twoContours), "--settings", settings_, "--image", image}), 0)
      << err_.str();
  const std::string svg = ReadWholeFile(image);
  std::size_t paths = 0;
  // Each search starts one past the last match, so each "<path " is counted once.
  for (std::size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) ++paths;
  EXPECT_EQ(paths, 2u) << svg;
  EXPECT_EQ(svg.find("<line "), std::string::npos) << svg;
}

TEST_F(CliCut, PreviewPictureFormatFollowsTheFileName) {
  // The upper-case .PNG extension is still recognised as PNG.
  const std::string png = dir_.File("preview.PNG");
#ifdef ORVEX_HAVE_PNG
  ASSERT_EQ(Run({"preview", "--input", Job(kSquare), "--settings", settings_, "--image", png}), 0)
      << err_.str();
  // A PNG-capable build writes a file that begins with the standard PNG signature.
  EXPECT_EQ(ReadWholeFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
#else
  // Without PNG support, the usage status 2 is returned and no file is created.
  EXPECT_EQ(Run({"preview", "--input", Job(kSquare), "--settings", settings_, "--image", png}), 2);
  EXPECT_NE(err_.str().find("this build writes no PNG pictures"), std::string::npos) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(png));
#endif
  const std::string jpeg = dir_.File("preview.jpg");
  // Any extension other than .png or .svg is refused before a file is written.
  EXPECT_EQ(Run({"preview", "--input", input_, "--settings", settings_, "--image", jpeg}), 2);
  EXPECT_NE(err_.str().find(".png or .svg"), std::string::npos) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(jpeg));
}

// Status 1 marks a failure while running: a missing, empty or unwritable file. Status 2 marks bad
// options. Neither kind may create output_.
TEST_F(CliCut, BadInputFailsWithAClearMessage) {
  WriteWholeFile(dir_.File("empty.tmp"), "");
  WriteWholeFile(input_, kSquare.Bytes());
  const std::string missing = dir_.File("missing.tmp");
  struct Case {
    const char* name;
    Args args;
    int status;
    std::string message;
  } cases[] = {
      {"missing vertex file",
       {"cut", "--input", missing, "--settings", settings_, "--output", output_},
       1,
       "cut exception occurred "},
      {"empty vertex file",
       {"cut", "--input", dir_.File("empty.tmp"), "--settings", settings_, "--output", output_},
       1,
       "holds no whole record"},
      {"unwritable output",
       {"cut", "--input", input_, "--settings", settings_, "--output", dir_.File("none/out.txt")},
       1,
       "none/out.txt"},
      {"no output option",
       {"cut", "--input", input_, "--settings", settings_},
       2,
       "--output FILE is required"},
      {"stray argument", {"cut", "--input", input_, "--output", output_, "extra"}, 2, "not expected: extra"},
      {"preview of a missing file",
       {"preview", "--input", missing, "--settings", settings_},
       1,
       "preview exception occurred "},
      {"width not a number", {"preview", "--input", input_, "--width", "wide"}, 2, "--width"},
      {"height too small",
       {"preview", "--input", input_, "--height", "5"},
       2,
       "--height: Value 5 not in range 12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.name << ": " << err_.str();
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.name << ": " << err_.str();
    EXPECT_FALSE(std::filesystem::exists(output_)) << c.name;
  }
  // This extra run checks that the missing-file message also carries the file's path.
  Run({"cut", "--input", missing, "--settings", settings_, "--output", output_});
  EXPECT_NE(err_.str().find(missing), std::string::npos) << "the message names the file: " << err_.str();
}

// The program as a user runs it from a shell. A copy runs, so that its log
// folder beside the program lies in the temporary folder.
TEST_F(CliCut, TheProgramCutsAndPreviewsFromTheCommandLine) {
  const std::string program = dir_.File("orvexprint");
  std::filesystem::copy_file(ORVEX_CLI_PATH, program);
  const std::string image = dir_.File("preview.svg");
  const std::string stdoutFile = dir_.File("stdout.txt");
  // Single quotes keep paths with spaces whole in the shell. stdout goes to a file, and stderr is
  // discarded.
  const std::string command = "'" + program + "' cut --input '" + Job(kSquare) + "' --settings '" +
                              settings_ + "' --output '" + output_ + "' > '" + stdoutFile + "' 2> /dev/null";
  // std::system returns 0 here only when the shell exits with status 0.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadWholeFile(output_),
            "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n");
  EXPECT_EQ(ReadWholeFile(stdoutFile), "Preview size (1,1) inches  (2.54,2.54) cm   5 segments\n");

  const std::string preview = "'" + program + "' preview --input '" + input_ + "' --settings '" + settings_ +
                              "' --image '" + image + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(preview.c_str()), 0) << preview;
  // An rfind starting at position 0 checks that the picture begins with the XML declaration.
  EXPECT_EQ(ReadWholeFile(image).rfind("<?xml", 0), 0u);
}

}  // namespace
