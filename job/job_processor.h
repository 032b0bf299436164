#pragma once
// The job processor: reads the artwork vertex file, runs the bounds pass and
// then a draw pass (preview) or a print pass feeding the cut-job builder
// (cut), writes the size line and draws the preview.
//
// The processor never touches a window. The size line, message boxes, the
// save dialog and event pumping go through host(); the preview area, its
// canvas and the selected port entry are handed in by whoever shows the
// window (the desktop app, the command-line tool, tests).

#include <cstdint>
#include <optional>
#include <string>

#include "geometry/draw_surface.h"
#include "job/placement.h"
#include "job/vertex_file.h"

// A job processor as the main window sees it.
class JobActions {
 public:
  virtual ~JobActions() = default;
  // Reads the job and draws the preview; true when this processor accepted the job.
  virtual bool PreviewButtonClick() = 0;
  // Produces and sends the cut job; true when the cut ran to its end.
  virtual bool PrintButtonClick() = 0;
  // Writes the job's vertex dump to the log.
  virtual void dumpButtonClick() = 0;
  // Draws the current preview on Canvas (the preview area's paint handler).
  virtual void Paint(TDrawSurface& Canvas) = 0;
};

// The preview area in its window: position and size in pixels. The default
// is the main window's preview area.
struct TPreviewArea {
  float Left = 0;
  float Top = 0;
  float Width = 947;
  float Height = 455;
};

// How the last cut action ended.
enum class TCutOutcome {
  CO_NotRun,     // no cut action yet
  CO_NoPort,     // no port selected: nothing was read
  CO_EmptyJob,   // the vertex file holds no whole record: no document was started
  CO_Delivered,  // the command text reached the port or file
  CO_Canceled,   // the user stopped delivery (or declined the save dialog)
  CO_Failed,     // an error stopped the cut; a message has been shown
};

inline constexpr TAlphaColor kPreviewBackground = 0xFFF8F8F8;
inline constexpr TAlphaColor kPreviewStroke = 0xFF0000FF;
inline constexpr TAlphaColor kCutPreviewStroke = 0xFF000000;
inline constexpr const char* kFileOutputPort = "File Output";

class JobProcessor : public JobActions, public TPlacement {
 public:
  JobProcessor() = default;

  // --- what the processor sees of its window ----------------------------
  TPreviewArea previewArea;
  // Where the actions draw the preview when they end; nullptr: nowhere.
  TDrawSurface* previewCanvas = nullptr;
  // Text of the selected entry of the port list; nullopt when none is selected.
  std::optional<std::string> selectedPort;

  // --- the job ------------------------------------------------------------
  VertexRecords vertexRecords;  // the records of the last read, in file order

  bool PreviewButtonClick() override;
  // Also false when the delivery was canceled, so the window stays open.
  bool PrintButtonClick() override;
  void dumpButtonClick() override;
  void Paint(TDrawSurface& Canvas) override;

  TCutOutcome LastCutOutcome() const { return FCutOutcome; }

  // The size line for width and height in inches:
  // "Preview size (w,h) inches  (w,h) cm   N segments".
  std::string SizeLine(const TExtendedPoint& inches) const;

 private:
  // Sets img from the preview area and starts an empty preview path in it.
  void StartPreview(TAlphaColor stroke);
  // Reads the vertex file and runs the bounds pass.
  void ReadAndMeasure();
  // Sets Scale from the placed bounds and the preview area, then moves the
  // placed lower bounds out by the left and top margins.
  void SizePreview();
  // Flattens the preview path and draws it, also after a failed action;
  // returns the action's error, or else the drawing's, if any.
  std::optional<std::string> FinishPreview(std::optional<std::string> actionError);

  TCutOutcome FCutOutcome = TCutOutcome::CO_NotRun;
};
