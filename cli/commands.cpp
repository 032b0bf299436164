/*
 * Builds the CLI11 app with the tool's six subcommands and rejects an unknown first word itself
 * before parsing. The chosen subcommand's callback runs its body through RunCommandBody, which
 * leaves the exit status in the CliContext that RunCli returns at the end. Help and version
 * requests end the parse with status 0, and parse errors end it with 2, naming the chosen
 * subcommand when there is one.
 */
#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace {

constexpr const char* kDescription =
    "orvexprint: cuts a drawing program's artwork (its vertex file, or an SVG drawing) on a sign or vinyl "
    "cutter.\n"
    "Defaults: the vertex file /tmp/DivEduro.tmp, the settings file ~/.OrvexPrintMac.ini.\n"
    "Every command exits 0 on success, 1 on failure and 2 on a usage error;\n"
    "'orvexprint COMMAND --help' describes each one.";

}  // namespace

// std::invalid_argument must be caught before std::exception, because it derives from it; in the
// other order a usage error would exit 1 instead of 2.
void RunCommandBody(const char* name, CliContext& context, const CommandBody& body) {
  try {
    context.status = body(context);
  } catch (const std::invalid_argument& e) {
    context.err << "orvexprint " << name << ": " << e.what() << "\nRun 'orvexprint " << name
                << " --help' for its options.\n";
    context.status = 2;
  } catch (const std::exception& e) {
    context.err << "orvexprint " << name << ": " << e.what() << "\n";
    context.status = 1;
  }
}

int RunCli(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
  CliContext context{in, out, err};
  CLI::App app{kDescription, "orvexprint"};
  app.set_version_flag("--version", std::string("orvexprint ") + ORVEX_VERSION);
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "every command with its options");
  AddCutCommand(app, context);
  AddPreviewCommand(app, context);
  AddStatsCommand(app, context);
  AddDumpCommand(app, context);
  AddSettingsCommand(app, context);
  AddPortsCommand(app, context);
  // With no arguments at all, the tool's help goes to err and the run counts as a usage error.
  if (args.empty()) {
    err << app.help();
    return 2;
  }
  const std::vector<CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
  const bool known = std::any_of(commands.begin(), commands.end(),
                                 [&](const CLI::App* c) { return c->check_name(args[0]); });
  // A first word that looks like no option and matches no subcommand name gets a short message
  // here. Words starting with "-", such as --version or --help, go on to CLI11.
  if (!args[0].starts_with("-") && !known) {
    err << "orvexprint: unknown command '" << args[0] << "' (see orvexprint --help)\n";
    return 2;
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // The help of the command named, or of the tool.
    out << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << app.version() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    // A parse error inside a subcommand names that subcommand in both the message and the help
    // hint; otherwise the tool's own help is suggested.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const std::string name = chosen.empty() ? "" : " " + chosen.front()->get_name();
    err << "orvexprint" << name << ": " << e.what() << "\nRun 'orvexprint" << name
        << " --help' for its options.\n";
    return 2;
  }
  // This stays 0 unless a callback ran and set it.
  return context.status;
}

int RunCli(const Args& args, std::ostream& out, std::ostream& err) {
  return RunCli(args, std::cin, out, err);
}
