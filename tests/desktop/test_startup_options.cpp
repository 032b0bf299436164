/*
 * Checks ParseStartupOptions on argument lists: the defaults when none are given, named settings
 * and vertex files, query targets split into address and port, the reply port, and the refusal of
 * bad lists with std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/startup_options.h"
#include "settings/app_settings.h"

namespace {

TEST(StartupOptions, DefaultsAndNamedFiles) {
  // With no arguments the vertex file defaults to /tmp/DivEduro.tmp, discovery is on, and there
  // are no query targets.
  const StartupOptions none = ParseStartupOptions({});
  EXPECT_EQ(none.vertexFile, "/tmp/DivEduro.tmp");
  EXPECT_EQ(none.settingsFile, DefaultSettingsFileName());
  EXPECT_TRUE(none.discovery);
  EXPECT_TRUE(none.queryTargets.empty());

  const StartupOptions some = ParseStartupOptions(
      {"--settings", "/tmp/s.ini", "--query", "127.0.0.1:4000", "--reply-port", "4001", "job.vtx"});
  EXPECT_EQ(some.vertexFile, "job.vtx");
  EXPECT_EQ(some.settingsFile, "/tmp/s.ini");
  ASSERT_EQ(some.queryTargets.size(), 1u);
  EXPECT_EQ(some.queryTargets[0].address, "127.0.0.1");
  EXPECT_EQ(some.queryTargets[0].port, 4000);
  EXPECT_EQ(some.replyPort, 4001);
}

TEST(StartupOptions, BadArgumentsAreRefusedWithAReason) {
  // Each list carries one fault: a missing or empty value, a name instead of a dotted address, a
  // port of 0 or above 65535, --no-discovery together with --query, an unknown option, or a second
  // vertex file.
  const std::vector<std::vector<std::string>> bad = {
      {"--settings"},                              // no value
      {"--settings", ""},                          // empty name
      {"--query", "cutter.local"},                 // not a dotted address
      {"--query", "127.0.0.1:70000"},              // port out of range
      {"--reply-port", "0"},                       // port out of range
      {"--no-discovery", "--query", "127.0.0.1"},  // contradiction
      {"--frobnicate"},                            // unknown option
      {"a.vtx", "b.vtx"},                          // two vertex files
  };
  for (const auto& args : bad) {
    // The trace names the first argument, so a failing case can be told apart.
    SCOPED_TRACE(args.front());
    EXPECT_THROW(ParseStartupOptions(args), std::invalid_argument);
  }
}

}  // namespace
