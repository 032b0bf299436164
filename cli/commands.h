#pragma once
// The command-line tool's commands, parsed with CLI11. Each command lives in
// its own cmd_*.cpp: it declares its options on a subcommand of the tool and
// runs when that subcommand was given.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

using Args = std::vector<std::string>;

// Runs the tool as main() does: args without the program name. Returns the
// process exit status: 0 success, 1 failure, 2 usage error. "-" as --input
// reads in.
int RunCli(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
// The same with standard input.
int RunCli(const Args& args, std::ostream& out, std::ostream& err);

// What a command reads and writes, and the exit status it leaves.
struct CliContext {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  int status = 0;
};

// Each adds its subcommand to app; the subcommand's callback runs the
// command and leaves its exit status in context. A command throws
// std::invalid_argument for a usage error (exit 2) and any other exception
// for a failure (exit 1); both are reported as "orvexprint NAME: what".
void AddDumpCommand(CLI::App& app, CliContext& context);
void AddCutCommand(CLI::App& app, CliContext& context);
void AddPreviewCommand(CLI::App& app, CliContext& context);
void AddStatsCommand(CLI::App& app, CliContext& context);
void AddSettingsCommand(CLI::App& app, CliContext& context);
void AddPortsCommand(CLI::App& app, CliContext& context);

// What a command runs: returns the exit status.
using CommandBody = std::function<int(CliContext&)>;

// Runs body as the command name, turning its exceptions into the exit status
// and the message above.
void RunCommandBody(const char* name, CliContext& context, const CommandBody& body);
