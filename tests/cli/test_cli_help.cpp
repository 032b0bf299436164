// The command-line conventions every program of the product follows: help
// for every command, --version, --name=VALUE, "-" for standard input and
// output, clear usage errors with exit status 2.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "settings/log.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

struct CliRun {
  int status;
  std::string out, err;
};

CliRun RunTool(const Args& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunCli(args, in, out, err);
  return {status, out.str(), err.str()};
}

TEST(CliConventions, EveryCommandHasHelpAndUsageErrorsSayWhatToRun) {
  const struct {
    Args args;
    int status;
    const char* out;  // found on standard output
    const char* err;  // found on standard error
  } cases[] = {
      {{"--help"}, 0, "Subcommands:", ""},
      {{"--version"}, 0, "orvexprint " ORVEX_VERSION, ""},
      {{"cut", "--help"}, 0, "--open-timeout", ""},
      {{"preview", "--help"}, 0, "--image", ""},
      {{"stats", "--help"}, 0, "--json", ""},
      {{"dump", "--help"}, 0, "--input", ""},
      {{"settings", "--help"}, 0, "show", ""},
      {{"settings", "set", "--help"}, 0, "NAME=VALUE", ""},
      {{"ports", "--help"}, 0, "--no-discovery", ""},
      {{"ports", "add", "--help"}, 0, "ADDRESS", ""},
      {{}, 2, "", "Subcommands:"},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{"cut", "--frobnicate"}, 2, "", "Run 'orvexprint cut --help'"},
      {{"cut", "--open-timeout"}, 2, "", "--open-timeout"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunTool(c.args);
    SCOPED_TRACE(c.args.empty() ? std::string("(nothing)")
                                : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

class CliStreams : public ::testing::Test {
 protected:
  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "cli"};
  LogScope logScope_{log_};
  std::string settings_ = dir_.File("settings.ini");
};

TEST_F(CliStreams, OptionsTakeEqualsAndADashIsStandardInputOrOutput) {
  const VertexJob square = VertexRectangle(72, 72);
  const std::string expected =
      "BJ5;\n\nPAPU0,0PDPR1016,0 0,1016 -1016,0 PA0,0;\nPAPU1016,0;\nPRPU127,0;\nPG0;\n";

  // The job from standard input, the text to standard output; the size line
  // then goes to standard error so the output is the text alone.
  const CliRun piped = RunTool({"cut", "--input=-", "--settings=" + settings_, "--output=-"}, square.Bytes());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, expected);
  EXPECT_NE(piped.err.find("Preview size (1,1) inches"), std::string::npos) << piped.err;
  EXPECT_FALSE(std::filesystem::exists("-"));

  // A job that ends in a partial record says so on standard error.
  const CliRun partial = RunTool({"stats", "--input", "-", "--settings", settings_}, square.Bytes() + "xyz");
  ASSERT_EQ(partial.status, 0) << partial.err;
  EXPECT_NE(partial.err.find("warning: vertex file \"-\" ends with 3 bytes after its last whole record (5)"),
            std::string::npos)
      << partial.err;
}

TEST_F(CliStreams, StatsTellsTheJobFromItsCommandText) {
  const std::string input = dir_.File("square.tmp");
  // One inch square: 4 x 1016 units cut; raised 1016 back along the top to
  // the end point, then the 127-unit advance; 74 bytes of text.
  WriteWholeFile(input, VertexRectangle(72, 72).Bytes());
  const CliRun r = RunTool({"stats", "--input", input, "--settings", settings_, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"paths\": 1, \"cut_length_mm\": 101.600, \"travel_mm\": 28.575, \"width_mm\": 25.400, "
            "\"height_mm\": 25.400, \"bytes\": 74, \"cut_seconds\": 0.33, \"transfer_seconds\": 3.02, "
            "\"transfer_mode\": \"none\", \"curve_tolerance_mm\": 0.0635, \"curve_deviation_mm\": 0.0000}\n");
  const CliRun text = RunTool({"stats", "--input", input, "--settings", settings_});
  EXPECT_NE(text.out.find("1 path, cut 101.6 mm, travel 28.6 mm, extent 25.4 x 25.4 mm, 74 bytes"),
            std::string::npos)
      << text.out;
}

TEST_F(CliStreams, StatsTellsTheCurveToleranceAndWarnsWhenCurvesAreCutCoarsely) {
  // A circle of 5 mm radius inside a 1 m frame (vertex files are in points):
  // cut as a diamond, r (1 - cos 45 degrees) = 1.46 mm off the circle.
  const double mm = 72 / 25.4;
  VertexJob job = VertexRectangle(1000 * mm, 1000 * mm);
  job.Circle(500 * mm, 500 * mm, 5 * mm);
  const std::string input = dir_.File("frame.tmp");
  WriteWholeFile(input, job.Bytes());

  const CliRun coarse = RunTool({"stats", "--input", input, "--settings", settings_});
  ASSERT_EQ(coarse.status, 0) << coarse.err;
  EXPECT_NE(coarse.out.find("; curve tolerance 2.500 mm, cut within 1.46"), std::string::npos) << coarse.out;
  EXPECT_NE(coarse.err.find("orvexprint stats: warning: \"" + input + "\": curves are cut up to 1.46"),
            std::string::npos)
      << coarse.err;
  EXPECT_NE(coarse.err.find(" mm off their true line, more than 0.1 mm (curve tolerance 2.5 mm)"),
            std::string::npos)
      << coarse.err;

  // The sample sign's tolerance is above 0.1 mm, but its curves are cut in
  // segments short enough to stay far closer than that: no warning.
  const std::string sample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
  const CliRun fine = RunTool({"stats", "--input", sample, "--settings", settings_, "--json"});
  ASSERT_EQ(fine.status, 0) << fine.err;
  EXPECT_NE(fine.out.find("\"curve_tolerance_mm\": 0.1270, \"curve_deviation_mm\": 0.000"), std::string::npos)
      << fine.out;
  EXPECT_EQ(fine.err, "");

  const CliRun set = RunTool({"settings", "--settings", settings_, "set", "CurveTolerance=0.1mm"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_NE(set.out.find("CurveTolerance: 0 "), std::string::npos) << set.out;
  const CliRun capped = RunTool({"stats", "--input", input, "--settings", settings_, "--json"});
  ASSERT_EQ(capped.status, 0) << capped.err;
  EXPECT_NE(capped.out.find("\"curve_tolerance_mm\": 0.1000, \"curve_deviation_mm\": 0.0"), std::string::npos)
      << capped.out;
  EXPECT_EQ(capped.err.find("warning"), std::string::npos) << capped.err;
}

}  // namespace
