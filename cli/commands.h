#pragma once
// The command-line tool's commands. Each command lives in its own cmd_*.cpp
// and is listed once in the table of commands.cpp.

#include <iosfwd>
#include <string>
#include <vector>

using TArgs = std::vector<std::string>;

// Runs the tool as main() does: args without the program name.
// Returns the process exit status.
int RunCli(const TArgs& args, std::ostream& out, std::ostream& err);

// One command: its words after the command name, its output streams; returns
// the exit status (0 success, 1 failure, 2 usage error).
using TCommandFn = int (*)(const TArgs& args, std::ostream& out, std::ostream& err);

struct TCommand {
  const char* name;
  const char* usage;    // one line: "dump [--input FILE]"
  const char* summary;  // what it does, for --help
  TCommandFn run;
};

int RunDumpCommand(const TArgs& args, std::ostream& out, std::ostream& err);
int RunCutCommand(const TArgs& args, std::ostream& out, std::ostream& err);
int RunPreviewCommand(const TArgs& args, std::ostream& out, std::ostream& err);
int RunSettingsCommand(const TArgs& args, std::ostream& out, std::ostream& err);
int RunPortsCommand(const TArgs& args, std::ostream& out, std::ostream& err);

// Small argument helpers shared by the commands.
// Takes "--name VALUE" out of args; returns false when absent. A missing value
// throws std::invalid_argument naming the option.
bool TakeOption(TArgs& args, const std::string& name, std::string& value);
// Takes a "--name" switch out of args.
bool TakeSwitch(TArgs& args, const std::string& name);
