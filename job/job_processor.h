#pragma once
// The job processor: the preview and cut actions as jobs. Each reads the
// vertex file afresh (or takes the records it is given), runs the bounds pass
// and then a draw pass (preview) or a print pass feeding the cut-job builder
// (cut), and returns everything it produced: the size line, the preview
// geometry and, for a cut, the command text. It never asks the user, shows a
// message, opens a port or pumps events; the session in app/ does that
// around it.
//
// Threads: a job may run on any thread; one processor runs one job at a time.
// It reads only the job settings it is given (never changing them) and
// reports progress on the thread it runs on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "cutjob/panels.h"
#include "geometry/draw_surface.h"
#include "job/job_reader.h"
#include "job/placement.h"
#include "job/uncut_shapes.h"
#include "job/vertex_file.h"
#include "settings/job_control.h"
#include "settings/job_settings.h"
#include "settings/result.h"
#include "settings/stop_token.h"

class LogOutput;

// The preview area in its window: position and size in pixels. The default
// is the main window's preview area.
struct PreviewArea {
  float left = 0;
  float top = 0;
  float width = 947;
  float height = 455;
};

inline constexpr AlphaColor kPreviewBackground = 0xFFF8F8F8;
inline constexpr AlphaColor kPreviewStroke = 0xFF0000FF;
inline constexpr AlphaColor kCutPreviewStroke = 0xFF000000;

// The artwork as the preview shows it, independent of any window size: in
// points, placed (mirrored and turned as the settings say) and measured from
// the placed lower bounds less the left and top margins. Curves are kept as
// curves. PreviewPathFor scales it to an area, so a window repaints at any
// size without reading the vertex file again.
struct PreviewGeometry {
  std::shared_ptr<const ExtendedPathData> path;  // nullptr: nothing was drawn
  ExtendedPoint span{};                          // placed width and height without margins, in points
  AlphaColor stroke = kPreviewStroke;            // before the first segment's own colour

  // Pixels per point for area: the tighter axis of (area - 11 pixels) /
  // (span + margin), so the margins and the artwork fit the area; an axis
  // without extent is sized by the other, a single point is 1.
  long double ScaleFor(const PreviewArea& area) const;
};

// The preview path for area: scaled, flattened with the preview's flatness
// and shifted by the area's left and top when drawn. nullptr without a path.
std::unique_ptr<ExtendedPathData> PreviewPathFor(const PreviewGeometry& preview, const PreviewArea& area);

// Shown for curve points a painter could not draw.
inline constexpr const char* kMustFlattenMessage = "must flatten image before draw";

// Paints the preview on canvas: the area filled with the background, then the
// path in its own colours. Nothing without a path. Returns how many curve
// points could not be drawn (the caller shows kMustFlattenMessage for each;
// flattening leaves none).
int PaintPreview(DrawSurface& canvas, const PreviewGeometry& preview, const PreviewArea& area);

// What a job works on besides its settings.
struct JobInput {
  // The records to use; when empty, readJob reads them from the file the
  // job settings name (on the job's thread, as its "read" stage).
  std::optional<VertexRecords> records;
  // The vertex-file reader unless the program also reads SVG (ReadJobFile).
  JobReader readJob = ReadVertexJob;
  // A cut built only to measure its command text (the preview's figures):
  // it is not logged as a cut.
  bool measureOnly = false;
  // Which panel of a job taller than the media to cut: 0 all, N only panel N.
  int panel = 0;
};

// How a job ended: ok, canceled when the stop token was triggered, failed
// with the reason as its message. An empty job (the vertex file holds no
// whole record: nothing to draw or cut) is ok with empty set.
struct PreviewResult {
  Result result;
  bool empty = false;
  // "Preview size (w,h) inches  (w,h) cm   N segments", with the margins;
  // "Preview size " when nothing was measured.
  std::string sizeLine = "Preview size ";
  PreviewGeometry preview;  // also after a failure: what was drawn until then
  VertexRecords records;    // the records read
  // What the reader said the user should know (what is not cut as drawn).
  std::vector<std::string> warnings;
  // Bytes of a vertex file after its last whole record (not read).
  std::size_t ignoredBytes = 0;
};

struct CutJobResult {
  Result result;
  bool empty = false;
  // The command text as delivered to a cutter (every line followed by LF);
  // empty unless the result is ok and the job is not empty.
  std::string commandText;
  // As the preview's, but the artwork's own size: unplaced, without margins.
  std::string sizeLine = "Preview size ";
  PreviewGeometry preview;
  // Texts for the user that came up while building, in order.
  std::vector<std::string> messages;
  VertexRecords records;
  // As the preview's, and a warning when curves are cut coarser than 0.1 mm.
  std::vector<std::string> warnings;
  // How the curves were flattened (for the statistics).
  CurveFlattening flattening;
  // The panels of a job taller than the media; empty when it is cut whole.
  PanelLayout panels;
};

// The size line for width and height in inches:
// "Preview size (w,h) inches  (w,h) cm   N segments".
std::string SizeLine(const ExtendedPoint& inches, std::int32_t segments);

class JobProcessor {
 public:
  // The preview action. Progress stages: "read", "draw".
  PreviewResult Preview(const JobSettings& settings, const JobInput& input, orvex::stop_token stop = {},
                        const ProgressCallback& progress = {});

  // The cut action: reads, measures, feeds the builder and builds the command
  // text with settings as they are (the corrections a cut stores are made
  // before, by whoever keeps the settings: CorrectSettings). Logs
  // "Tprocess10Form.PrintButtonClick:enddoc starting" before the
  // end-of-document stages. withPreview false skips building the preview
  // geometry (on a large sign it costs about a third of the cut). Progress
  // stages: "read", "draw", then the builder's ("join" ... "commands").
  CutJobResult Cut(const JobSettings& settings, const JobInput& input, orvex::stop_token stop = {},
                   const ProgressCallback& progress = {}, bool withPreview = true);

 private:
  // Starts the pass state afresh for a job of settings: an empty preview
  // path in points.
  void Begin(const JobSettings& settings);
  // Reports the read stage, reads the records (or takes the given ones) and
  // runs the bounds pass.
  // Returns how many shapes the cut leaves out for their colour (and adds
  // the warning).
  UncutShapes ReadAndMeasure(const std::string& fileName, const JobInput& input, VertexRecords& records,
                             std::vector<std::string>& warnings, const orvex::stop_token& stop,
                             const ProgressCallback& progress);
  // Runs a draw or print pass over records, stopping between records.
  void RunPass(VertexRecords& records, const orvex::stop_token& stop, const ProgressCallback& progress);
  // Moves the placed lower bounds out by the margins; returns the span before.
  ExtendedPoint AddMargins();
  PreviewGeometry TakePreview(AlphaColor stroke, const ExtendedPoint& span);

  std::optional<Placement> placement_;  // the passes of the running (or last) job
  std::size_t ignoredBytes_ = 0;        // of the file read last
  CutJobBuilder builder_;
};
