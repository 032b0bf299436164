#pragma once
// Options shared by the commands that run a job: the vertex file and the
// settings file it is cut, previewed or measured with.

#include <iosfwd>
#include <memory>
#include <string>

#include "cli/commands.h"

class AppSettings;

struct JobOptions {
  std::string input;         // the vertex file or SVG drawing; "-" for standard input
  std::string settingsFile;  // the settings file; empty for the user's own
};

// Declares --input FILE and --settings FILE on command.
void AddJobOptions(CLI::App& command, JobOptions& options);

// The job's settings and the vertex file they read, ready for a job.
class CliJobSettings {
 public:
  // Loads options.settingsFile as the desktop app loads the settings. A file
  // that could not be used is reported on context.err as "orvexprint
  // <command>: warning: ..." and gives the defaults. "-" as input copies
  // standard input to a temporary vertex file first; a vertex file that ends
  // in a partial record is warned about (the partial record is not cut).
  CliJobSettings(const JobOptions& options, const std::string& command, CliContext& context);
  ~CliJobSettings();
  CliJobSettings(const CliJobSettings&) = delete;
  CliJobSettings& operator=(const CliJobSettings&) = delete;

  AppSettings& Settings() { return *settings_; }
  // The vertex file name as the user gave it (for messages).
  const std::string& Input() const { return input_; }

 private:
  std::unique_ptr<AppSettings> settings_;
  std::string input_;
  std::string stdinCopy_;  // the temporary file holding standard input, if any
};
