#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/commands.h"

TEST(CliHelp, ListsCommandsAndRejectsUnknownOnes) {
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("dump [--input FILE]"), std::string::npos);

  std::ostringstream out2, err2;
  EXPECT_EQ(RunCli({"frobnicate"}, out2, err2), 2);
  EXPECT_NE(err2.str().find("unknown command 'frobnicate'"), std::string::npos);
}

TEST(CliHelp, VersionPrintsTheProjectVersion) {
  std::ostringstream out, err;
  EXPECT_EQ(RunCli({"--version"}, out, err), 0);
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("orvexprint [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << out.str();
}
