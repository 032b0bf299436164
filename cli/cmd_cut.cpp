#include <algorithm>
#include <functional>
#include <chrono>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "app/cut_session.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "cli/job_warnings.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"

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
// "none") through the same session as the desktop app. The settings file is loaded and saved (with the selected port) as the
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
  if (!hasPort) portName = FILE_OUTPUT_PORT;
  const bool toFile = portName == FILE_OUTPUT_PORT;
  if (hasPort && portName.empty()) throw std::invalid_argument("--port needs a port name");
  if (toFile && (!hasOutput || output.empty())) throw std::invalid_argument("--output FILE is required, or --port NAME");
  if (!toFile && hasOutput) throw std::invalid_argument("--output FILE goes with the port \"File Output\" only");

  const std::unique_ptr<AppSettings> settings = LoadJobSettings(options, "cut", err);
  TCliHost cliHost(err);
  if (toFile) cliHost.saveFileName = output;
  const TCliInterrupt interrupt;
  TCliProgress progress(err);

  CutSession session(cliHost, *settings, ReadJobFile);
  session.portOptions.openTimeout = openTimeout;
  // A connect attempt must not outlast the whole wait either.
  session.portOptions.lanTimings.connectTimeout = std::min(session.portOptions.lanTimings.connectTimeout, openTimeout);
  // Nothing shows a preview here: the cut skips building it.
  session.previewWhileCutting = false;
  const CutReport report = session.Cut(portName, interrupt.Stop(), std::ref(progress));
  PrintJobWarnings(report.warnings, options.input, "cut", err);
  out << cliHost.SizeLine() << '\n';

  const std::string destination = toFile ? "\"" + output + "\" was not written" : "port " + portName;
  switch (report.outcome) {
    case CutOutcome::Delivered:
      return 0;
    case CutOutcome::EmptyJob:
      err << "orvexprint cut: the vertex file \"" << options.input << "\" holds no whole record; nothing to cut"
          << (toFile ? ", " + destination : ", nothing was sent") << "\n";
      return 1;
    case CutOutcome::Canceled:
      err << "orvexprint cut: canceled; " << (toFile ? destination : "the job did not reach " + destination + " whole")
          << "\n";
      return 1;
    default:
      break;
  }
  if (toFile || !report.built) {
    err << "orvexprint cut: the cut failed; " << (toFile ? destination : "nothing was sent to " + destination) << "\n";
  } else if (report.portOpened) {
    err << "orvexprint cut: the job did not reach " << destination << " whole: " << report.reason << "\n";
  } else {
    const std::string why = report.reason.empty() ? "it could not be opened" : report.reason;
    err << "orvexprint cut: nothing was sent to " << destination << ": " << why << "\n";
  }
  return 1;
}
