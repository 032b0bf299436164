#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/cut_session.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "cli/job_warnings.h"
#include "cli/picture_surface.h"
#include "job/job_processor.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"

namespace {

// The preview keeps 11 pixels of its area free, so smaller areas cannot show anything.
constexpr int kMinAreaPixels = 12;
constexpr int kMaxAreaPixels = 100000;

struct PreviewOptions {
  JobOptions job;
  int width = 947;
  int height = 455;
  std::string image;
};

// The preview action for a preview area of W x H pixels. Prints the size line
// as the main window shows it; with --image writes the drawn preview as a PNG
// or SVG picture, by the file name's ending.
int RunPreview(const PreviewOptions& o, CliContext& context) {
  std::ostream& out = context.out;
  std::ostream& err = context.err;
  const int width = o.width;
  const int height = o.height;
  const std::string& image = o.image;
  const bool hasImage = !image.empty();
  // The picture's name is checked before any work is done.
  std::unique_ptr<PictureSurface> picture;
  if (hasImage) picture = MakePictureSurface(image, static_cast<float>(width), static_cast<float>(height));
  CliJobSettings job(o.job, "preview", context);
  CliHost cliHost(err);
  const CliInterrupt interrupt;
  CutSession session(cliHost, job.Settings(), ReadJobFile);
  const PreviewReport report = session.Preview(interrupt.Stop());
  PrintJobWarnings(report.warnings, job.Input(), "preview", context.err);
  out << cliHost.SizeLine() << '\n';
  if (!report.result.IsOk()) {
    // The reason has been shown as the preview's message; say what it means here.
    const std::string& why = report.result.message;
    err << "orvexprint preview: the preview failed" << (why.empty() ? "" : ": " + why)
        << (hasImage ? "; \"" + image + "\" was not written" : "") << "\n";
    return 1;
  }
  if (picture) {
    PaintPreview(*picture, report.preview,
                 PreviewArea{0, 0, static_cast<float>(width), static_cast<float>(height)});
    picture->SaveToFile(image);
  }
  return 0;
}

}  // namespace

void AddPreviewCommand(CLI::App& app, CliContext& context) {
  auto options = std::make_shared<PreviewOptions>();
  CLI::App* preview = app.add_subcommand(
      "preview",
      "Previews the vertex file in an area of W x H pixels, prints the size line and with --image writes the "
      "preview as a picture: PNG for a .png name, SVG for .svg.");
  AddJobOptions(*preview, options->job);
  preview->add_option("--width", options->width, "width of the preview area in pixels")
      ->check(CLI::Range(kMinAreaPixels, kMaxAreaPixels))
      ->capture_default_str();
  preview->add_option("--height", options->height, "height of the preview area in pixels")
      ->check(CLI::Range(kMinAreaPixels, kMaxAreaPixels))
      ->capture_default_str();
  preview->add_option("--image", options->image, "write the preview to FILE (.png or .svg)");
  preview->callback([options, &context] {
    RunCommandBody("preview", context, [&](CliContext& c) { return RunPreview(*options, c); });
  });
}
