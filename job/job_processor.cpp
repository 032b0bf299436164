#include "job/job_processor.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/host.h"
#include "settings/log.h"
#include "cutjob/cut_job_builder.h"
#include "settings/app_settings.h"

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

const char* const kNoPortMessage = "Please select a printer driver in drop down to right of cut button.";

// Pixels per point that fit span into avail pixels, or nothing when the axis
// has no usable extent.
std::optional<long double> AxisScale(long double avail, long double span) {
  if (!(span > 0)) return std::nullopt;
  const long double scale = avail / span;
  if (!(std::fabs(scale) <= kMaxPreviewScale)) return std::nullopt;
  return scale;
}

std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

TCutOutcome OutcomeOf(const TDeliveryResult& delivery) {
  switch (delivery.status) {
    case TDeliveryStatus::DS_Delivered:
      return TCutOutcome::CO_Delivered;
    case TDeliveryStatus::DS_Canceled:
      return TCutOutcome::CO_Canceled;
    case TDeliveryStatus::DS_Failed:
      break;
  }
  return TCutOutcome::CO_Failed;
}

}  // namespace

std::string JobProcessor::SizeLine(const TExtendedPoint& inches) const {
  const TExtendedPoint cm{inches.x * kCentimetresPerInch, inches.y * kCentimetresPerInch};
  return "Preview size " + ExtToStr(inches, 2) + " inches  " + ExtToStr(cm, 2) + " cm   " +
         std::to_string(FVectorCount) + " segments";
}

void JobProcessor::StartPreview(TAlphaColor stroke) {
  if (previewCanvas) {
    previewCanvas->SetFillColor(kPreviewBackground);
    previewCanvas->SetStrokeColor(stroke);
  }
  // The drawing window's right and bottom hold the area's width and height.
  img = TRectF{previewArea.Left, previewArea.Top, previewArea.Width, previewArea.Height};
  Path = std::make_unique<TExtendedPathData>();
  Path->DrawWindow = img;
  bezparam = bezparamr = bezprint = bezpoints = TBezierPoints{};
  MinMaxState = TMM_Init;
  FVectorCount = 0;
}

void JobProcessor::ReadAndMeasure() {
  ReadVertexFile(vertexRecords, Options().FFileName);
  ProcessVertexRecords(vertexRecords, *this);
}

void JobProcessor::SizePreview() {
  const std::optional<long double> scaleX = AxisScale(previewArea.Width - kAreaReserve, MaxValueR.x - MinValueR.x);
  const std::optional<long double> scaleY = AxisScale(previewArea.Height - kAreaReserve, MaxValueR.y - MinValueR.y);
  // A job with no width (or no height) is sized by its other axis alone; a
  // single point is drawn at one pixel per point.
  const long double scale = scaleX && scaleY ? std::fmin(*scaleX, *scaleY) : scaleX ? *scaleX : scaleY ? *scaleY : 1;
  MinValueR.y -= kTopMargin;
  MinValueR.x -= kLeftMargin;
  Scale = {scale, scale};
}

std::optional<std::string> JobProcessor::FinishPreview(std::optional<std::string> actionError) {
  try {
    Path->Flatten(kFlatness);
    if (previewCanvas) Paint(*previewCanvas);
    return actionError;
  } catch (...) {
    return actionError ? actionError : ErrorText(std::current_exception());
  }
}

bool JobProcessor::PreviewButtonClick() {
  host().ShowSizeLine("Preview size ");
  StartPreview(kPreviewStroke);

  std::optional<std::string> error;
  try {
    ReadAndMeasure();
    if (FVectorCount > 0) {
      SizePreview();
      // Measured on the placed view with its margins, as the preview shows it.
      const TExtendedPoint inches{(MaxValueR.x - MinValueR.x) / kPointsPerInch,
                                  (MaxValueR.y - MinValueR.y) / kPointsPerInch};
      host().ShowSizeLine(SizeLine(inches));
      MinMaxState = TMM_Draw;
      ProcessVertexRecords(vertexRecords, *this);
    }
  } catch (...) {
    error = ErrorText(std::current_exception());
  }
  error = FinishPreview(error);

  if (error) {
    host().ShowMessage("preview exception occurred " + *error);
    return false;
  }
  return true;
}

bool JobProcessor::PrintButtonClick() {
  if (!selectedPort) {
    host().ShowMessage(kNoPortMessage);
    FCutOutcome = TCutOutcome::CO_NoPort;
    return false;
  }
  const std::string port = *selectedPort;
  StartPreview(kCutPreviewStroke);
  host().ShowSizeLine("Preview size ");

  // The port choice is kept even when the cut fails. A settings file that
  // cannot be written is logged by save() and does not stop the cut.
  AppSettings& settings = Options();
  settings.FPrinter = port;
  settings.save();

  FCutOutcome = TCutOutcome::CO_Failed;
  std::optional<std::string> error;
  try {
    ReadAndMeasure();
    if (FVectorCount == 0) {
      FCutOutcome = TCutOutcome::CO_EmptyJob;
    } else {
      SizePreview();
      // The cut shows the artwork's own size: unplaced, without margins.
      const TExtendedPoint inches{(MaxValue.x - Minvalue.x) / kPointsPerInch,
                                  (MaxValue.y - Minvalue.y) / kPointsPerInch};
      host().ShowSizeLine(SizeLine(inches));

      MinMaxState = TMM_Print;
      previewWhilePrinting = previewCanvas != nullptr;
      CutJobBuilder& b = Builder();
      b.SetPortName(port);
      b.BeginDoc();
      b.pencolor = kCutPreviewStroke;
      ProcessVertexRecords(vertexRecords, *this);
      logout().AddToLog("Tprocess10Form.PrintButtonClick:enddoc starting", true, true);
      FCutOutcome = OutcomeOf(b.EndDoc());
      for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        host().ProcessEvents();
      }
    }
  } catch (...) {
    error = ErrorText(std::current_exception());
  }
  error = FinishPreview(error);

  if (error) {
    FCutOutcome = TCutOutcome::CO_Failed;
    host().ShowMessage("cut exception occurred " + *error);
    return false;
  }
  return FCutOutcome == TCutOutcome::CO_Delivered || FCutOutcome == TCutOutcome::CO_EmptyJob;
}

void JobProcessor::dumpButtonClick() { DumpVertexRecords(vertexRecords, logout()); }

void JobProcessor::Paint(TDrawSurface& Canvas) {
  if (!Path) return;
  if (!Canvas.BeginScene()) return;
  try {
    Canvas.SetFillColor(kPreviewBackground);
    Canvas.FillRect(img, 1, 1);
    Path->draw(Canvas);
  } catch (...) {
    Canvas.EndScene();  // the scene is closed however drawing ends
    throw;
  }
  Canvas.EndScene();
}
