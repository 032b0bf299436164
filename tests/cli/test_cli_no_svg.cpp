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
  std::string settings = dir.file("settings.ini");
  std::string output = dir.file("out.hpgl");
  std::string art = dir.file("art.svg");
};

TEST_F(CliWithoutSvg, EveryCommandRefusesAnSvgDrawingAndSaysWhy) {
  WriteWholeFile(art, R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in">)"
                      R"(<rect x="10" y="10" width="100" height="50"/></svg>)");
  const Args commands[] = {
      {"cut", "--input", art, "--settings", settings, "--output", output},
      {"preview", "--input", art, "--settings", settings},
      {"stats", "--input", art, "--settings", settings},
      {"dump", "--input", art},
  };
  for (const Args& args : commands) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(err.str().find("SVG file \"" + art + "\": " + kNoSvgInputMessage), std::string::npos)
        << err.str();
  }
  EXPECT_FALSE(std::filesystem::exists(output)) << "a refused drawing leaves no command file";
}

TEST_F(CliWithoutSvg, VertexFilesAreStillCut) {
  ASSERT_EQ(
      Run({"cut", "--input", ORVEX_SAMPLES_DIR "/sign.vtx", "--settings", settings, "--output", output}), 0)
      << err.str();
  EXPECT_NE(ReadWholeFile(output).find("PD"), std::string::npos);
}

}  // namespace
