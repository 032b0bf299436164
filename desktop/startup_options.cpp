/*
 * Turns command-line words into StartupOptions in one left-to-right pass. It starts from the
 * export file and the default settings file, and throws std::invalid_argument on any bad word.
 */
#include "desktop/startup_options.h"

#include <stdexcept>

#include "comm/lan/discovery_target.h"
#include "settings/app_settings.h"

StartupOptions ParseStartupOptions(const std::vector<std::string>& args) {
  StartupOptions options;
  options.vertexFile = kVertexFileName;
  options.settingsFile = DefaultSettingsFileName();
  bool haveVertexFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value, so the loop resumes after it; "--reply-port 5000" consumes both
    // words.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--settings") {
      options.settingsFile = value();
      if (options.settingsFile.empty()) throw std::invalid_argument("--settings needs a file name");
    } else if (arg == "--query") {
      options.queryTargets.push_back(ParseQueryTarget(value()));
    } else if (arg == "--reply-port") {
      options.replyPort = ParsePortNumber(value(), "--reply-port");
    } else if (arg == "--no-discovery") {
      options.discovery = false;
    } else if (arg.rfind("--", 0) == 0) {
      throw std::invalid_argument("unknown option '" + arg + "'");
    } else if (!haveVertexFile) {
      options.vertexFile = arg;
      haveVertexFile = true;
    } else {
      throw std::invalid_argument("unexpected argument '" + arg + "'");
    }
  }
  // Tested after the loop, so the conflict is caught in either order.
  if (!options.discovery && !options.queryTargets.empty())
    throw std::invalid_argument("--query and --no-discovery exclude each other");
  return options;
}
