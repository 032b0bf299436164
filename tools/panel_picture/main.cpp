// orvex-panel-picture: builds a job's cut with the settings file given and
// draws what each panel's command text cuts, moved back to where the panel
// lies in the job, as one SVG: the pieces as they are laid together, each
// panel in its own colour, so overlaps, gaps and marks can be checked by eye.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cutjob/command_reader.h"
#include "cutjob/panels.h"
#include "job/job_processor.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"
#include "settings/job_settings.h"

namespace {

constexpr const char* kColours[] = {"#d03030", "#2060d0", "#209040", "#c08000", "#8030b0", "#008080"};
constexpr double kMargin = 200;  // plotter units around the drawing

std::string Number(long double v) {
  return ExtToStr(v, 2);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Draws the panels of a job taller than MediaWidth laid together, from their command text.");
  std::string settingsFile, input, output;
  app.add_option("--settings", settingsFile, "the settings file (with MediaWidth set)")->required();
  app.add_option("--input", input, "the vertex file or SVG drawing")->required();
  app.add_option("--output", output, "the SVG picture to write")->required();
  CLI11_PARSE(app, argc, argv);

  AppSettings settings(settingsFile);
  settings.Load();
  JobSettings job = JobSettingsOf(settings);
  job.fileName = input;
  JobInput read;
  read.readJob = ReadJobFile;
  JobProcessor processor;
  const CutJobResult built = processor.Cut(job, read, {}, {}, false);
  if (!built.result.IsOk() || built.empty) {
    std::cerr << "orvex-panel-picture: the cut was not built: "
              << (built.empty ? "the file holds no drawing" : built.result.message) << "\n";
    return 1;
  }
  const PanelLayout& layout = built.panels;
  if (layout.Empty()) {
    std::cerr << "orvex-panel-picture: the job fits the media; it has no panels\n";
    return 1;
  }

  // Cut y grows across the roll; the picture's y grows downwards, so it is
  // flipped to show the job as the roll would.
  std::string lines;
  long double minX = 0, maxX = layout.job.Width(), maxY = layout.job.Height();
  for (std::size_t i = 0; i < layout.panels.size(); ++i) {
    const Panel& panel = layout.panels[i];
    const long double dx = panel.box.minX - layout.job.minX, dy = panel.box.minY - layout.job.minY;
    lines += "<g stroke=\"" + std::string(kColours[i % std::size(kColours)]) + "\">\n";
    ReadCommandText(PanelCommandText(built.commandText, panel), [&](const PlotMove& m) {
      if (!m.penDown) return;
      minX = std::min({minX, m.from.x + dx, m.to.x + dx});
      maxX = std::max({maxX, m.from.x + dx, m.to.x + dx});
      lines += "<line x1=\"" + Number(m.from.x + dx) + "\" y1=\"" + Number(-(m.from.y + dy)) + "\" x2=\"" +
               Number(m.to.x + dx) + "\" y2=\"" + Number(-(m.to.y + dy)) + "\"/>\n";
    });
    lines += "</g>\n";
  }
  const long double width = maxX - minX + 2 * kMargin, height = maxY + 2 * kMargin;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << Number(minX - kMargin) << " "
      << Number(-maxY - kMargin) << " " << Number(width) << " " << Number(height) << "\" width=\""
      << Number(width / 40 * 4) << "\" height=\"" << Number(height / 40 * 4) << "\">\n"
      << "<rect x=\"" << Number(minX - kMargin) << "\" y=\"" << Number(-maxY - kMargin) << "\" width=\""
      << Number(width) << "\" height=\"" << Number(height) << "\" fill=\"white\"/>\n"
      << "<g fill=\"none\" stroke-width=\"6\" stroke-opacity=\"0.7\">\n"
      << lines << "</g>\n</svg>\n";
  out.close();
  if (!out) {
    std::cerr << "orvex-panel-picture: cannot write \"" << output << "\"\n";
    return 1;
  }
  std::cout << layout.panels.size() << " panels drawn to " << output << "\n";
  return 0;
}
