#include "cli/job_options.h"

#include <stdexcept>

#include "settings/app_settings.h"

TJobOptions TakeJobOptions(TArgs& args) {
  TJobOptions options;
  if (!TakeOption(args, "--input", options.input)) options.input = VERTEX_FILE_NAME;
  if (!TakeOption(args, "--settings", options.settingsFile)) options.settingsFile = SettingsFileName();
  return options;
}

void RejectLeftoverArguments(const TArgs& args) {
  if (!args.empty()) throw std::invalid_argument("unexpected argument '" + args.front() + "'");
}

std::unique_ptr<AppSettings> LoadJobSettings(const TJobOptions& options, const std::string& command, std::ostream& err) {
  auto settings = std::make_unique<AppSettings>(options.settingsFile);
  settings->load();
  if (!settings->LoadProblem().empty())
    err << "orvexprint " << command << ": warning: settings file \"" << options.settingsFile
        << "\": " << settings->LoadProblem() << "; using the defaults\n";
  // The desktop app always reads the export script's file; here the user may name another.
  settings->FFileName = options.input;
  return settings;
}
