// orvexprint with panels: stats lists them, cut --panel N writes panel N alone
// as it appears in the whole, and a panel that does not exist is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"
#include "cli/commands.h"
#include "settings/log.h"
#include "support/temp_dir.h"

namespace {

const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";

class CliPanels : public CliFixture {
 protected:
  // Sets a 20 mm media width and a 3 mm overlap in this test's settings, so the sample is split
  // into panels. A failing ASSERT in SetUp skips the test body.
  void SetUp() override {
    ASSERT_EQ(Run({"settings", "--settings", settingsFile_, "set", "MediaWidth=20mm", "PanelOverlap=3mm"}), 0)
        << err_.str();
  }

  std::string settingsFile_ = dir_.File("settings.ini");
};

TEST_F(CliPanels, StatsListsThePanelsAndCutPanelNIsThatPanelOfTheWhole) {
  ASSERT_EQ(Run({"stats", "--input", kSample, "--settings", settingsFile_, "--json"}), 0) << err_.str();
  const std::string json = out_.str();
  // The panel list must begin with the first panel at x = -10 mm.
  const std::size_t list = json.find("\"panels\": [{\"x_mm\": -10.000, \"y_mm\": 0.000, \"width_mm\": ");
  ASSERT_NE(list, std::string::npos) << json;
  std::size_t count = 0;
  // The count starts at the panel list, so the job's own cut_length_mm is not counted. Each panel
  // entry has one, so 3 matches means 3 panels.
  for (std::size_t at = list; (at = json.find("\"cut_length_mm\"", at + 1)) != std::string::npos;) ++count;
  EXPECT_EQ(count, 3u) << json;
  // The panel list must close the JSON object, followed by a single newline.
  EXPECT_EQ(json.substr(json.size() - 4), "}]}\n") << json;

  const std::string whole = dir_.File("whole.txt"), second = dir_.File("second.txt");
  ASSERT_EQ(Run({"cut", "--input", kSample, "--settings", settingsFile_, "--output", whole}), 0)
      << err_.str();
  ASSERT_EQ(Run({"cut", "--input", kSample, "--settings", settingsFile_, "--output", second, "--panel", "2"}),
            0)
      << err_.str();
  const std::string header = "BJ5;\n\n";
  const std::string panel = ReadWholeFile(second);
  ASSERT_EQ(panel.substr(0, header.size()), header);
  // Without its header, panel 2's text must appear word for word in the whole job's text, and it
  // must be less than half its size.
  EXPECT_NE(ReadWholeFile(whole).find(panel.substr(header.size())), std::string::npos);
  EXPECT_LT(panel.size(), ReadWholeFile(whole).size() / 2);
}

TEST_F(CliPanels, APanelThatDoesNotExistIsRefusedAndNothingIsWritten) {
  const std::string file = dir_.File("fourth.txt");
  // Only panels 1 to 3 exist, so --panel 4 fails with status 1 and the output file is never
  // created.
  EXPECT_EQ(Run({"cut", "--input", kSample, "--settings", settingsFile_, "--output", file, "--panel", "4"}),
            1);
  EXPECT_NE(err_.str().find("there is no panel 4: the job has 3 panels"), std::string::npos) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
