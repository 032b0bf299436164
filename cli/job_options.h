#pragma once
// Options shared by the commands that run a job: the vertex file and the
// settings file it is cut or previewed with.

#include <memory>
#include <ostream>
#include <string>

#include "cli/commands.h"

class AppSettings;

struct TJobOptions {
  std::string input;         // the job file (vertex file or SVG)
  std::string settingsFile;  // the settings file
};

// Takes "--input FILE" (default /tmp/DivEduro.tmp) and "--settings FILE"
// (default the user's settings file) out of args.
TJobOptions TakeJobOptions(TArgs& args);

// Throws std::invalid_argument naming the first argument no option took.
void RejectLeftoverArguments(const TArgs& args);

// The settings of options.settingsFile, loaded as the desktop app loads them,
// reading the vertex file options.input. A file that could not be used is
// reported on err as "orvexprint <command>: warning: ..." and gives the defaults.
std::unique_ptr<AppSettings> LoadJobSettings(const TJobOptions& options, const std::string& command, std::ostream& err);
