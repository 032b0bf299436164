#include "job/job_processor.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "job/uncut_shapes.h"
#include "settings/log.h"
#include "settings/stop_token.h"

namespace {

constexpr float kFlatness = 0.25f;
constexpr long double kPointsPerInch = 72;
constexpr long double kCentimetresPerInch = 2.54L;
// The preview keeps 11 pixels of the area free and moves the artwork in by
// 8 points on the left and 5 points at the top.
constexpr long double kAreaReserve = 11;
constexpr long double kLeftMargin = 8;
constexpr long double kTopMargin = 5;
// Beyond this many pixels per point an axis is treated as having no extent:
// a near-zero span would otherwise push the margins past float range.
constexpr long double kMaxPreviewScale = 1.0e6L;
// A pass looks at the stop token and reports progress every this many records.
constexpr std::size_t kPassStep = 4096;

// Pixels per point that fit span into avail pixels, or nothing when the axis
// has no usable extent.
std::optional<long double> AxisScale(long double avail, long double span) {
  if (!(span > 0)) return std::nullopt;
  const long double scale = avail / span;
  if (!(std::fabs(scale) <= kMaxPreviewScale)) return std::nullopt;
  return scale;
}

// How a job that threw ends: canceled for a stop, failed otherwise.
Result ErrorResult(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const JobCanceled& e) {
    return Result::Cancel(e.what());
  } catch (const std::exception& e) {
    return Result::Failure(e.what());
  } catch (...) {
    return Result::Failure("unknown error");
  }
}

}  // namespace

// --- preview geometry ---------------------------------------------------------------

long double PreviewGeometry::ScaleFor(const PreviewArea& area) const {
  // The margins are drawn too: artwork and margins together fit the area
  // less its reserve, so no edge of the job is cut off at any size.
  const auto drawn = [](long double extent, long double margin) {
    return extent > 0 ? extent + margin : extent;
  };
  const std::optional<long double> scaleX = AxisScale(area.width - kAreaReserve, drawn(span.x, kLeftMargin));
  const std::optional<long double> scaleY = AxisScale(area.height - kAreaReserve, drawn(span.y, kTopMargin));
  // A job with no width (or no height) is sized by its other axis alone; a
  // single point is drawn at one pixel per point.
  return scaleX && scaleY ? std::fmin(*scaleX, *scaleY) : scaleX ? *scaleX : scaleY ? *scaleY : 1;
}

std::unique_ptr<ExtendedPathData> PreviewPathFor(const PreviewGeometry& preview, const PreviewArea& area) {
  if (!preview.path) return nullptr;
  auto path = std::make_unique<ExtendedPathData>(*preview.path);
  path->ScaleBy(preview.ScaleFor(area));
  // The drawing window's right and bottom hold the area's width and height.
  path->drawWindow = RectF{area.left, area.top, area.width, area.height};
  path->Flatten(kFlatness);
  return path;
}

int PaintPreview(DrawSurface& canvas, const PreviewGeometry& preview, const PreviewArea& area) {
  const std::unique_ptr<ExtendedPathData> path = PreviewPathFor(preview, area);
  if (!path) return 0;
  if (!canvas.BeginScene()) return 0;
  int skipped = 0;
  try {
    canvas.SetFillColor(kPreviewBackground);
    canvas.SetStrokeColor(preview.stroke);
    canvas.FillRect(path->drawWindow, 1, 1);
    skipped = path->Draw(canvas);
  } catch (...) {
    canvas.EndScene();  // the scene is closed however drawing ends
    throw;
  }
  canvas.EndScene();
  return skipped;
}

std::string SizeLine(const ExtendedPoint& inches, std::int32_t segments) {
  const ExtendedPoint cm{inches.x * kCentimetresPerInch, inches.y * kCentimetresPerInch};
  return "Preview size " + ExtToStr(inches, 2) + " inches  " + ExtToStr(cm, 2) + " cm   " +
         std::to_string(segments) + " segments";
}

// --- the passes -------------------------------------------------------------------------

void JobProcessor::Begin(const JobSettings& settings) {
  placement_.emplace(settings.placement, &builder_);
  // Points, not pixels: the scale of a window is applied when it paints.
  placement_->scale = {1, 1};
  placement_->previewPath = std::make_unique<ExtendedPathData>();
  ignoredBytes_ = 0;
}

UncutShapes JobProcessor::ReadAndMeasure(const std::string& fileName, const JobInput& input,
                                         VertexRecords& records, std::vector<std::string>& warnings,
                                         const orvex::stop_token& stop, const ProgressCallback& progress) {
  ReportProgress(progress, "read", 0.0);
  if (input.records) {
    records = *input.records;
  } else {
    JobFileRead read = (input.readJob ? input.readJob : ReadVertexJob)(fileName);
    records = std::move(read.records);
    warnings = std::move(read.warnings);
    ignoredBytes_ = read.ignoredBytes;
    for (const std::string& line : read.logLines) Logout().AddToLog(line, true, true);
  }
  ThrowIfStopped(stop);
  ProcessVertexRecords(records, *placement_);
  const UncutShapes uncut = CountUncutShapes(records);
  if (const std::string warning = UncutShapesWarning(uncut); !warning.empty()) warnings.push_back(warning);
  return uncut;
}

void JobProcessor::RunPass(VertexRecords& records, const orvex::stop_token& stop,
                           const ProgressCallback& progress) {
  const std::span<VertexRecord> all(records);
  for (std::size_t first = 0; first < all.size(); first += kPassStep) {
    ThrowIfStopped(stop);
    ReportProgress(progress, "draw", static_cast<double>(first) / static_cast<double>(all.size()));
    ProcessVertexRecords(all.subspan(first, std::min(kPassStep, all.size() - first)), *placement_);
  }
  ReportProgress(progress, "draw", 1.0);
}

ExtendedPoint JobProcessor::AddMargins() {
  Placement& p = *placement_;
  const ExtendedPoint span{p.maxValueR.x - p.minValueR.x, p.maxValueR.y - p.minValueR.y};
  p.minValueR.y -= kTopMargin;
  p.minValueR.x -= kLeftMargin;
  return span;
}

PreviewGeometry JobProcessor::TakePreview(AlphaColor stroke, const ExtendedPoint& span) {
  PreviewGeometry preview;
  preview.stroke = stroke;
  preview.span = span;
  preview.path = std::shared_ptr<const ExtendedPathData>(std::move(placement_->previewPath));
  return preview;
}

// --- the actions ----------------------------------------------------------------------------

PreviewResult JobProcessor::Preview(const JobSettings& settings, const JobInput& input,
                                    orvex::stop_token stop, const ProgressCallback& progress) {
  PreviewResult result;
  Begin(settings);
  Placement& p = *placement_;
  ExtendedPoint span{};
  try {
    ReadAndMeasure(settings.fileName, input, result.records, result.warnings, stop, progress);
    result.ignoredBytes = ignoredBytes_;
    if (p.vectorCount == 0) {
      result.empty = true;
    } else {
      span = AddMargins();
      // Measured on the placed view with its margins, as the preview shows it.
      const ExtendedPoint inches{(p.maxValueR.x - p.minValueR.x) / kPointsPerInch,
                                 (p.maxValueR.y - p.minValueR.y) / kPointsPerInch};
      result.sizeLine = SizeLine(inches, p.vectorCount);
      p.minMaxState = TmmDraw;
      RunPass(result.records, stop, progress);
    }
  } catch (...) {
    result.result = ErrorResult(std::current_exception());
  }
  result.preview = TakePreview(kPreviewStroke, span);
  return result;
}

CutJobResult JobProcessor::Cut(const JobSettings& settings, const JobInput& input, orvex::stop_token stop,
                               const ProgressCallback& progress, bool withPreview) {
  CutJobResult result;
  Begin(settings);
  Placement& p = *placement_;
  builder_.settings = settings.record;
  builder_.cutting = settings.cutting;
  builder_.messages.clear();
  builder_.panelChoice = input.panel;
  ExtendedPoint span{};
  try {
    const UncutShapes uncut =
        ReadAndMeasure(settings.fileName, input, result.records, result.warnings, stop, progress);
    if (p.vectorCount == 0) {
      result.empty = true;
    } else if (uncut.All()) {
      result.result = Result::Failure(kNothingToCutMessage);
    } else {
      span = AddMargins();
      // The cut shows the artwork's own size: unplaced, without margins.
      const ExtendedPoint inches{(p.maxValue.x - p.minvalue.x) / kPointsPerInch,
                                 (p.maxValue.y - p.minvalue.y) / kPointsPerInch};
      result.sizeLine = SizeLine(inches, p.vectorCount);

      p.minMaxState = TmmPrint;
      p.previewWhilePrinting = withPreview;
      builder_.BeginDoc();
      builder_.pencolor = kCutPreviewStroke;
      RunPass(result.records, stop, progress);
      if (!input.measureOnly)
        Logout().AddToLog("Tprocess10Form.PrintButtonClick:enddoc starting", true, true);
      result.commandText = builder_.EndDoc(stop, progress);
      result.panels = builder_.Panels();
      result.flattening = builder_.flattening;
      if (std::string coarse = CurveToleranceWarning(result.flattening); !coarse.empty())
        result.warnings.push_back(std::move(coarse));
    }
  } catch (...) {
    result.result = ErrorResult(std::current_exception());
    result.commandText.clear();
  }
  result.messages = builder_.messages;
  result.preview = TakePreview(kCutPreviewStroke, span);
  return result;
}
