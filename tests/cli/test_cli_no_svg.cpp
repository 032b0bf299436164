// orvexprint built without SVG input (no Qt): an SVG drawing is refused with
// a message that says why, by every command that reads a job, and no output
// file appears; vertex files are cut as before.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"
#include "cli/commands.h"
#include "job/svg/job_file.h"
#include "settings/log.h"
#include "support/temp_dir.h"

namespace {

class CliWithoutSvg : public CliFixture {
 protected:
  std::string settings_ = dir_.File("settings.ini");
  std::string output_ = dir_.File("out.hpgl");
  std::string art_ = dir_.File("art.svg");
};

TEST_F(CliWithoutSvg, EveryCommandRefusesAnSvgDrawingAndSaysWhy) {
  WriteWholeFile(art_, R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in">)"
                       R"(<rect x="10" y="10" width="100" height="50"/></svg>)");
  const Args commands[] = {
      {"cut", "--input", art_, "--settings", settings_, "--output", output_},
      {"preview", "--input", art_, "--settings", settings_},
      {"stats", "--input", art_, "--settings", settings_},
      {"dump", "--input", art_},
  };
  for (const Args& args : commands) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(err_.str().find("SVG file \"" + art_ + "\": " + kNoSvgInputMessage), std::string::npos)
        << err_.str();
  }
  EXPECT_FALSE(std::filesystem::exists(output_)) << "a refused drawing leaves no command file";
}

TEST_F(CliWithoutSvg, VertexFilesAreStillCut) {
  ASSERT_EQ(
      Run({"cut", "--input", ORVEX_SAMPLES_DIR "/sign.vtx", "--settings", settings_, "--output", output_}), 0)
      << err_.str();
  EXPECT_NE(ReadWholeFile(output_).find("PD"), std::string::npos);
}

}  // namespace
