// orvexprint cut: the cut action, to a file (--output) or a port (--port).

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/cut_session.h"
#include "app/port_choice.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "cli/job_warnings.h"
#include "comm/serial/serial_line.h"
#include "comm/transfer_meter.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"

namespace {

// A port that does not open is given up after this long unless told otherwise.
constexpr double kDefaultOpenTimeoutSeconds = 10;

// openTimeout is in seconds and is turned into milliseconds in RunCut. A panel of 0 passes
// straight through to the session.
struct CutOptions {
  JobOptions job;
  std::string output;
  std::string port;
  double openTimeout = kDefaultOpenTimeoutSeconds;
  int panel = 0;  // 0: all panels
};

// Checks the destination, builds and sends through a CutSession, then turns the report into one
// line on the error stream and an exit code: 0 only for Delivered, 1 for every other outcome.
int RunCut(const CutOptions& o, CliContext& context) {
  std::ostream& err = context.err;
  const bool hasPort = !o.port.empty();
  // Without --port the destination is the file output port, which needs --output. Naming that port
  // with --port also needs --output, and any other port refuses it.
  const std::string portName = hasPort ? o.port : kFileOutputPort;
  const bool toFile = portName == kFileOutputPort;
  if (toFile && o.output.empty()) throw std::invalid_argument("--output FILE is required, or --port NAME");
  if (!toFile && !o.output.empty())
    throw std::invalid_argument("--output FILE goes with the port \"File Output\" only");
  // A port name that cannot work is refused before anything is built.
  if (const std::string problem = PortChoiceProblem(portName); !problem.empty())
    throw std::invalid_argument(problem);
  // "-" counts only with file output; for any other port, --output is refused above.
  const bool toStdout = toFile && o.output == "-";
  // With the text on standard output, the size line goes to standard error.
  std::ostream& out = toStdout ? err : context.out;

  CliJobSettings job(o.job, "cut", context);
  CliHost cliHost(err);
  // "-" is written through a temporary file that the command prints afterwards.
  std::unique_ptr<TempOutput> temporary;
  if (toStdout) temporary = std::make_unique<TempOutput>();
  // The session's save dialog answers with this name, so the job text is written there. For "-",
  // that is the temporary file.
  if (toFile) cliHost.saveFileName = toStdout ? temporary->Name() : o.output;
  // Ctrl+C is turned into a stop for as long as the cut runs, and the previous handler returns
  // when this object goes out of scope.
  const CliInterrupt interrupt;
  CliProgress progress(err);
  // For the null port the meter still counts bytes, so the closing message can state how many were
  // dropped.
  progress.quiet = PortKindOf(portName) == PkNull;

  CutSession session(cliHost, job.Settings(), ReadJobFile);
  // The port the desktop app has selected stays as it is.
  session.storePortChoice = false;
  // For example, 2.5 seconds becomes 2500 ms. The lower bound of 1 ms keeps a rounded-down value
  // from reaching zero.
  const auto openTimeout = std::chrono::milliseconds(std::max<long>(1, std::lround(o.openTimeout * 1000)));
  session.portOptions.openTimeout = openTimeout;
  // A connect attempt must not outlast the whole wait either.
  session.portOptions.lanTimings.connectTimeout =
      std::min(session.portOptions.lanTimings.connectTimeout, openTimeout);
  // Nothing shows a preview here: the cut skips building it.
  session.previewWhileCutting = false;
  session.panel = o.panel;
  // Runs when the send begins with its byte count. For a serial port, the line pace comes from the
  // cutting settings and the read time-out, so the time-left estimate holds from the first chunk.
  session.onSendStarting = [&](std::int64_t bytes) {
    std::optional<LinePace> pace;
    if (PortKindOf(portName) == PkSerial)
      pace = SerialLinePace(SerialLineOptionsOf(job.Settings().cutting), session.portOptions.readTimeout);
    progress.Start(bytes, pace);
  };
  const CutReport report = session.Cut(portName, interrupt.Stop(), std::ref(progress));
  PrintJobWarnings(report.warnings, job.Input(), "cut", err);
  // The size line is printed whatever the outcome, before the switch.
  out << cliHost.SizeLine() << '\n';

  const std::string destination = toFile ? "\"" + o.output + "\" was not written" : "port " + portName;
  switch (report.Outcome()) {
    case CutOutcome::Delivered:
      // The temporary file reaches standard output only on delivery, so a failed or canceled cut
      // prints no partial command text.
      if (toStdout) temporary->CopyTo(context.out);
      // A delivered job to the null port gets its own message, because no cutter received the
      // bytes.
      if (!toFile && PortKindOf(portName) == PkNull)
        err << "nothing was sent to a cutter: port " << portName << " drops the "
            << GroupedNumber(progress.Bytes()) << " bytes\n";
      else if (!toFile)
        err << SentLine(progress.Bytes(), portName, progress.Seconds()) << "\n";
      return 0;
    case CutOutcome::EmptyJob:
      err << "orvexprint cut: the vertex file \"" << job.Input() << "\" holds no whole record; nothing to cut"
          << (toFile ? ", " + destination : ", nothing was sent") << "\n";
      return 1;
    case CutOutcome::Canceled:
      err << "orvexprint cut: canceled; "
          << (toFile ? destination : "the job did not reach " + destination + " whole") << "\n";
      return 1;
    default:
      break;
  }
  // The remaining outcomes are failures. With file output or an unbuilt job, the cut failed. Once
  // the port has opened, the job arrived in part. Otherwise the port never opened, and the message
  // falls back to a generic reason when the result carries none.
  if (toFile || !report.built) {
    err << "orvexprint cut: the cut failed; " << (toFile ? destination : "nothing was sent to " + destination)
        << "\n";
  } else if (report.portOpened) {
    err << "orvexprint cut: the job did not reach " << destination << " whole: " << report.result.message
        << "\n";
  } else {
    const std::string why = report.result.message.empty() ? "it could not be opened" : report.result.message;
    err << "orvexprint cut: nothing was sent to " << destination << ": " << why << "\n";
  }
  return 1;
}

}  // namespace

void AddCutCommand(CLI::App& app, CliContext& context) {
  // The options are shared with the callback, which runs after this function has returned and
  // reads what the parser filled in.
  auto options = std::make_shared<CutOptions>();
  CLI::App* cut = app.add_subcommand(
      "cut",
      "Cuts the vertex file with the settings file and prints the size line. --output FILE writes the cutter "
      "command text to FILE (- for standard output); --port NAME sends it to a serial device (/dev/...), a "
      "network cutter (lanADDRESS[:PORT]), a file port (lpt...) or none. Progress of the send (bytes, rate, "
      "time left) and the closing 'sent N bytes' line go to standard error; Ctrl+C cancels.");
  AddJobOptions(*cut, options->job);
  cut->add_option("--output", options->output, "write the command text to FILE; - for standard output");
  cut->add_option("--port", options->port, "send the job to the port NAME");
  // Accepted values run from 1 ms to one day, given in seconds.
  cut->add_option("--open-timeout", options->openTimeout,
                  "give up on a port that does not open within SECONDS")
      ->check(CLI::Range(0.001, 86400.0))
      ->capture_default_str();
  cut->add_option(
         "--panel", options->panel,
         "cut only panel N (from 1) of a job taller than MediaWidth, e.g. to re-cut one that went wrong")
      ->check(CLI::Range(1, 1000000));
  cut->callback([options, &context] {
    RunCommandBody("cut", context, [&](CliContext& c) { return RunCut(*options, c); });
  });
}
