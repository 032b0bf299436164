// orvexprint stats: what a cut would be, measured on the very command text a
// cut sends: paths, cut length, raised travel, extent, bytes and times.

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "cli/job_warnings.h"
#include "cutjob/job_statistics.h"
#include "job/job_processor.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"
#include "settings/job_settings.h"

namespace {

// json chooses a single JSON object over the size line followed by text.
struct StatsOptions {
  JobOptions job;
  bool json = false;
};

// Builds the cut as a cut would, but sends nothing. The figures come from the resulting command
// text. Warnings and messages reach err before the result is checked. A failure throws, which
// becomes exit 1 through RunCommandBody.
int RunStats(const StatsOptions& o, CliContext& context) {
  CliJobSettings job(o.job, "stats", context);
  const JobSettings settings = JobSettingsOf(job.Settings());
  JobInput input;
  input.readJob = ReadJobFile;
  const CliInterrupt interrupt;
  JobProcessor processor;
  const CutJobResult built = processor.Cut(settings, input, interrupt.Stop(), {}, false);
  PrintJobWarnings(built.warnings, job.Input(), "stats", context.err);
  for (const std::string& message : built.messages) context.err << message << "\n";
  if (built.result.IsFailed()) throw std::runtime_error(built.result.message);
  // A canceled build exits 1 with its own message rather than an exception.
  if (built.result.IsCanceled()) {
    context.err << "orvexprint stats: canceled\n";
    return 1;
  }
  // The cutting settings and the flattening details are passed in to help with the times and curve
  // figures.
  const JobStatistics stats = ComputeJobStatistics(built.commandText, settings.cutting, built.flattening);
  const std::vector<PanelStatistics> panels = ComputePanelStatistics(built.commandText, built.panels);
  if (o.json) {
    std::string json = JobStatisticsJson(stats);
    // Adds the "panels" key just before the object's final character, its closing brace, so
    // {"paths": 3} becomes {"paths": 3, "panels": [...]}. A job with no panels leaves the object
    // unchanged.
    if (!panels.empty()) json.insert(json.size() - 1, ", \"panels\": " + PanelStatisticsJson(panels));
    context.out << json << "\n";
  } else {
    context.out << built.sizeLine << "\n" << FormatJobStatistics(stats) << "\n";
    // Panels are numbered from 1 in the text output.
    for (std::size_t i = 0; i < panels.size(); ++i)
      context.out << FormatPanelStatistics(panels[i], i + 1) << "\n";
  }
  return 0;
}

}  // namespace

void AddStatsCommand(CLI::App& app, CliContext& context) {
  auto options = std::make_shared<StatsOptions>();
  CLI::App* stats = app.add_subcommand(
      "stats",
      "Builds the cut without sending it and tells, from its command text: the number of paths, the cut "
      "length, "
      "the travel with the tool up, the extent of what is cut, the bytes, an estimated cutting time (from "
      "the "
      "speeds the text sets, else 39 cm/s), the transfer time over the serial line with its pacing, the "
      "tolerance the curves are flattened with and how far the cut strays from them.");
  AddJobOptions(*stats, options->job);
  stats->add_flag(
      "--json", options->json,
      "one JSON object: paths, cut_length_mm, travel_mm, width_mm, height_mm, bytes, cut_seconds, "
      "transfer_seconds, transfer_mode, curve_tolerance_mm, curve_deviation_mm, and for a job taller than "
      "MediaWidth panels: a list of x_mm, "
      "y_mm, width_mm, height_mm, paths, cut_length_mm and bytes per panel");
  stats->callback([options, &context] {
    RunCommandBody("stats", context, [&](CliContext& c) { return RunStats(*options, c); });
  });
}
