#pragma once
// What every command-line test needs: a folder of its own, the log kept in
// it for the test's length, and Run, which runs the tool in-process with
// fresh output and error streams.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/commands.h"
#include "settings/log.h"
#include "support/temp_dir.h"

class CliFixture : public ::testing::Test {
 protected:
  int Run(const Args& args) {
    out_.str("");
    err_.str("");
    return RunCli(args, out_, err_);
  }

  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "cli"};
  LogScope logScope_{log_};
  std::ostringstream out_, err_;
};
