#include <ostream>
#include <stdexcept>

#include "app/host.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "cutjob/printer.h"
#include "cutjob/settings.h"
#include "job/processor.h"

// orvexprint cut [--input FILE] [--settings FILE] --output FILE: the cut
// action for the port "File Output", its save dialog answered by FILE. The
// settings file is loaded and saved (with the selected port) as the desktop
// app does. Prints the cut's size line; exit 0 only when FILE was written.
int RunCutCommand(const TArgs& arguments, std::ostream& out, std::ostream& err) {
  TArgs args = arguments;
  std::string output;
  const bool hasOutput = TakeOption(args, "--output", output);
  const TJobOptions options = TakeJobOptions(args);
  RejectLeftoverArguments(args);
  if (!hasOutput || output.empty()) throw std::invalid_argument("--output FILE is required");

  const std::unique_ptr<Toption> settings = LoadJobSettings(options, "cut", err);
  TCliHost cliHost(err);
  cliHost.saveFileName = output;
  THostScope hostScope(cliHost);

  TPrinter builder;
  builder.options = settings.get();
  Tprocess10Form processor;
  processor.options = settings.get();
  processor.builder = &builder;
  processor.selectedPort = kFileOutputPort;
  processor.PrintButtonClick();
  out << cliHost.SizeLine() << '\n';

  switch (processor.LastCutOutcome()) {
    case TCutOutcome::CO_Delivered:
      return 0;
    case TCutOutcome::CO_EmptyJob:
      err << "orvexprint cut: the vertex file \"" << options.input
          << "\" holds no whole record; nothing to cut, \"" << output << "\" was not written\n";
      return 1;
    case TCutOutcome::CO_Canceled:
      err << "orvexprint cut: canceled; \"" << output << "\" was not written\n";
      return 1;
    default:
      err << "orvexprint cut: the cut failed; \"" << output << "\" was not written\n";
      return 1;
  }
}
