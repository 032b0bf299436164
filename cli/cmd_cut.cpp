#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "app/host.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "comm/port_opener.h"
#include "cutjob/cut_job_builder.h"
#include "settings/app_settings.h"
#include "job/job_processor.h"

namespace {

// A port that does not open is given up after this long unless told otherwise.
constexpr double kDefaultOpenTimeoutSeconds = 10;

std::chrono::milliseconds TakeOpenTimeout(TArgs& args) {
  std::string text;
  if (!TakeOption(args, "--open-timeout", text))
    return std::chrono::milliseconds(std::lround(kDefaultOpenTimeoutSeconds * 1000));
  std::size_t used = 0;
  double seconds = -1;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
    throw std::invalid_argument("--open-timeout needs a number of seconds from 0 to 86400, not '" + text + "'");
  return std::chrono::milliseconds(std::max<long>(1, std::lround(seconds * 1000)));
}

}  // namespace

// orvexprint cut [--input FILE] [--settings FILE] (--output FILE | --port NAME
// [--open-timeout SECONDS]): the cut action. With --output the port is "File
// Output" and its save dialog is answered by FILE; with --port the command
// text goes to that port (serial device, "lan"/"Lan" + address, "lpt" file,
// "none") through the same opening, waiting and sending as in the desktop
// app. The settings file is loaded and saved (with the selected port) as the
// desktop app does. Prints the cut's size line; exit 0 only when every byte
// was delivered.
int RunCutCommand(const TArgs& arguments, std::ostream& out, std::ostream& err) {
  TArgs args = arguments;
  std::string output;
  std::string portName;
  const bool hasOutput = TakeOption(args, "--output", output);
  const bool hasPort = TakeOption(args, "--port", portName);
  const std::chrono::milliseconds openTimeout = TakeOpenTimeout(args);
  const TJobOptions options = TakeJobOptions(args);
  RejectLeftoverArguments(args);
  if (!hasPort) portName = kFileOutputPort;
  const bool toFile = portName == kFileOutputPort;
  if (hasPort && portName.empty()) throw std::invalid_argument("--port needs a port name");
  if (toFile && (!hasOutput || output.empty())) throw std::invalid_argument("--output FILE is required, or --port NAME");
  if (!toFile && hasOutput) throw std::invalid_argument("--output FILE goes with the port \"File Output\" only");

  const std::unique_ptr<AppSettings> settings = LoadJobSettings(options, "cut", err);
  TCliHost cliHost(err);
  if (toFile) cliHost.saveFileName = output;
  TPortOpener opener;
  opener.openTimeout = openTimeout;
  // A connect attempt must not outlast the whole wait either.
  opener.lanTimings.connectTimeout = std::min(opener.lanTimings.connectTimeout, openTimeout);
  cliHost.portOpener = &opener;
  THostScope hostScope(cliHost);

  CutJobBuilder builder;
  builder.options = settings.get();
  JobProcessor processor;
  processor.options = settings.get();
  processor.builder = &builder;
  processor.selectedPort = portName;
  processor.PrintButtonClick();
  out << cliHost.SizeLine() << '\n';

  const std::string destination = toFile ? "\"" + output + "\" was not written" : "port " + portName;
  const std::optional<TDeliveryResult> sent = cliHost.LastDelivery();
  switch (processor.LastCutOutcome()) {
    case TCutOutcome::CO_Delivered:
      return 0;
    case TCutOutcome::CO_EmptyJob:
      err << "orvexprint cut: the vertex file \"" << options.input << "\" holds no whole record; nothing to cut"
          << (toFile ? ", " + destination : ", nothing was sent") << "\n";
      return 1;
    case TCutOutcome::CO_Canceled:
      err << "orvexprint cut: canceled; " << (toFile ? destination : "the job did not reach " + destination + " whole")
          << "\n";
      return 1;
    default:
      break;
  }
  if (toFile || opener.port.empty()) {
    err << "orvexprint cut: the cut failed; " << (toFile ? destination : "nothing was sent to " + destination) << "\n";
  } else if (sent) {
    err << "orvexprint cut: the job did not reach " << destination << " whole: " << sent->reason << "\n";
  } else {
    const std::string why = opener.OpenFailure().empty() ? "it could not be opened" : opener.OpenFailure();
    err << "orvexprint cut: nothing was sent to " << destination << ": " << why << "\n";
  }
  return 1;
}
