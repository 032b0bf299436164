#include <charconv>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/cut_session.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/job_options.h"
#include "cli/job_warnings.h"
#include "cli/svg_surface.h"
#include "job/svg/job_file.h"
#include "settings/app_settings.h"
#include "job/job_processor.h"

namespace {

// The preview keeps 11 pixels of its area free, so smaller areas cannot show anything.
constexpr int kMinAreaPixels = 12;
constexpr int kMaxAreaPixels = 100000;

int TakePixels(TArgs& args, const std::string& name, int fallback) {
  std::string text;
  if (!TakeOption(args, name, text)) return fallback;
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < kMinAreaPixels ||
      value > kMaxAreaPixels)
    throw std::invalid_argument(name + " must be a whole number of pixels from " + std::to_string(kMinAreaPixels) +
                                " to " + std::to_string(kMaxAreaPixels) + ", not '" + text + "'");
  return value;
}

}  // namespace

// orvexprint preview [--input FILE] [--settings FILE] [--width W --height H]
// [--image FILE]: the preview action for a preview area of W x H pixels.
// Prints the size line as the main window shows it; with --image writes the
// drawn preview as an SVG picture.
int RunPreviewCommand(const TArgs& arguments, std::ostream& out, std::ostream& err) {
  TArgs args = arguments;
  const TPreviewArea defaultArea;
  const int width = TakePixels(args, "--width", static_cast<int>(defaultArea.Width));
  const int height = TakePixels(args, "--height", static_cast<int>(defaultArea.Height));
  std::string image;
  const bool hasImage = TakeOption(args, "--image", image);
  const TJobOptions options = TakeJobOptions(args);
  RejectLeftoverArguments(args);
  if (hasImage && image.empty()) throw std::invalid_argument("--image needs a file name");

  const std::unique_ptr<AppSettings> settings = LoadJobSettings(options, "preview", err);
  TCliHost cliHost(err);
  const TCliInterrupt interrupt;
  CutSession session(cliHost, *settings, ReadJobFile);
  const PreviewReport report = session.Preview(interrupt.Stop());
  PrintJobWarnings(report.warnings, options.input, "preview", err);
  out << cliHost.SizeLine() << '\n';
  if (!report.ok) {
    err << "orvexprint preview: the preview failed\n";
    return 1;
  }
  if (hasImage) {
    TSvgSurface picture(static_cast<float>(width), static_cast<float>(height));
    PaintPreview(picture, report.preview, TPreviewArea{0, 0, static_cast<float>(width), static_cast<float>(height)});
    picture.SaveToFile(image);
  }
  return 0;
}
