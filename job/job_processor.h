#pragma once
// The job processor: the preview and cut actions as jobs. Each reads the
// vertex file afresh (or takes the records it is given), runs the bounds pass
// and then a draw pass (preview) or a print pass feeding the cut-job builder
// (cut), and returns everything it produced: the size line, the preview
// geometry and, for a cut, the command text and the settings the build
// corrected. It never asks the user, shows a message, opens a port or pumps
// events; the session in app/ does that around it.
//
// Threads: a job may run on any thread; one processor runs one job at a time.
// It reads only the settings copy in its input and reports progress on the
// thread it runs on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "cutjob/panels.h"
#include "cutjob/settings_corrections.h"
#include "geometry/draw_surface.h"
#include "job/job_reader.h"
#include "job/placement.h"
#include "job/uncut_shapes.h"
#include "job/vertex_file.h"
#include "settings/app_settings.h"
#include "settings/job_control.h"
#include "settings/stop_token.h"

class TLogOutput;

// The preview area in its window: position and size in pixels. The default
// is the main window's preview area.
struct TPreviewArea {
  float Left = 0;
  float Top = 0;
  float Width = 947;
  float Height = 455;
};

inline constexpr TAlphaColor kPreviewBackground = 0xFFF8F8F8;
inline constexpr TAlphaColor kPreviewStroke = 0xFF0000FF;
inline constexpr TAlphaColor kCutPreviewStroke = 0xFF000000;

// The artwork as the preview shows it, independent of any window size: in
// points, placed (mirrored and turned as the settings say) and measured from
// the placed lower bounds less the left and top margins. Curves are kept as
// curves. PreviewPathFor scales it to an area, so a window repaints at any
// size without reading the vertex file again.
struct PreviewGeometry {
  std::shared_ptr<const TExtendedPathData> path;  // nullptr: nothing was drawn
  TExtendedPoint span{};                          // placed width and height without margins, in points
  TAlphaColor stroke = kPreviewStroke;            // before the first segment's own colour

  // Pixels per point for area: the tighter axis of (area - 11 pixels) /
  // (span + margin), so the margins and the artwork fit the area; an axis
  // without extent is sized by the other, a single point is 1.
  long double ScaleFor(const TPreviewArea& area) const;
};

// The preview path for area: scaled, flattened with the preview's flatness
// and shifted by the area's left and top when drawn. nullptr without a path.
std::unique_ptr<TExtendedPathData> PreviewPathFor(const PreviewGeometry& preview, const TPreviewArea& area);

// Shown for curve points a painter could not draw.
inline constexpr const char* kMustFlattenMessage = "must flatten image before draw";

// Paints the preview on canvas: the area filled with the background, then the
// path in its own colours. Nothing without a path. Returns how many curve
// points could not be drawn (the caller shows kMustFlattenMessage for each;
// flattening leaves none).
int PaintPreview(TDrawSurface& canvas, const PreviewGeometry& preview, const TPreviewArea& area);

// What a job works on.
struct JobInput {
  // A copy of the settings: the vertex file name (FFileName), placement
  // (mirroring, rotation, origin corner) and the cutter record. The job never
  // saves them.
  AppSettings settings{std::string()};
  // The records to use; when empty, readJob reads them from the file the
  // settings name (on the job's thread, as its "read" stage).
  std::optional<VertexRecords> records;
  // The vertex-file reader unless the program also reads SVG (ReadJobFile).
  JobReader readJob = ReadVertexJob;
  // A cut built only to measure its command text (the preview's figures):
  // it is not logged as a cut.
  bool measureOnly = false;
  // Which panel of a job taller than the media to cut: 0 all, N only panel N.
  int panel = 0;
};

enum class JobStatus {
  Done,      // ran to its end
  Empty,     // the vertex file holds no whole record: nothing to draw or cut
  Canceled,  // the stop token was triggered
  Failed,    // an error stopped it: error says why
};

struct PreviewResult {
  JobStatus status = JobStatus::Failed;
  std::string error;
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
  JobStatus status = JobStatus::Failed;
  std::string error;
  // The command text as delivered to a cutter (every line followed by LF);
  // empty unless Done.
  std::string commandText;
  // As the preview's, but the artwork's own size: unplaced, without margins.
  std::string sizeLine = "Preview size ";
  PreviewGeometry preview;
  // Settings the build corrected; apply them where the settings are kept.
  SettingsCorrections corrections;
  // Texts for the user that came up while building, in order.
  std::vector<std::string> messages;
  VertexRecords records;
  // As the preview's, and a warning when curves are cut coarser than 0.1 mm.
  std::vector<std::string> warnings;
  // How the curves were flattened (for the statistics).
  TCurveFlattening flattening;
  // The panels of a job taller than the media; empty when it is cut whole.
  TPanelLayout panels;
};

// The size line for width and height in inches:
// "Preview size (w,h) inches  (w,h) cm   N segments".
std::string SizeLine(const TExtendedPoint& inches, std::int32_t segments);

class JobProcessor : public TPlacement {
 public:
  // The preview action. Progress stages: "read", "draw".
  PreviewResult Preview(const JobInput& input, orvex::stop_token stop = {},
                        const ProgressCallback& progress = {});

  // The cut action: reads, measures, feeds the builder and builds the command
  // text. Logs "Tprocess10Form.PrintButtonClick:enddoc starting" before the
  // end-of-document stages. withPreview false skips building the preview
  // geometry (on a large sign it costs about a third of the cut). Progress
  // stages: "read", "draw", then the builder's ("join" ... "commands").
  CutJobResult Cut(const JobInput& input, orvex::stop_token stop = {}, const ProgressCallback& progress = {},
                   bool withPreview = true);

  // The builder of the last cut (its polygons and lines stay until the next).
  const CutJobBuilder& LastBuilder() const { return FBuilder; }

 private:
  // Takes the job's settings, starts an empty preview path in points and
  // resets the pass state.
  void Begin(const JobInput& input);
  // Reports the read stage, reads the records (or takes the given ones) and
  // runs the bounds pass.
  // Returns how many shapes the cut leaves out for their colour (and adds
  // the warning).
  TUncutShapes ReadAndMeasure(const JobInput& input, VertexRecords& records, std::vector<std::string>& warnings,
                              const orvex::stop_token& stop, const ProgressCallback& progress);
  // Runs a draw or print pass over records, stopping between records.
  void RunPass(VertexRecords& records, const orvex::stop_token& stop, const ProgressCallback& progress);
  // Moves the placed lower bounds out by the margins; returns the span before.
  TExtendedPoint AddMargins();
  PreviewGeometry TakePreview(TAlphaColor stroke, const TExtendedPoint& span);

  AppSettings FSettings{std::string()};
  std::size_t FIgnoredBytes = 0;  // of the file read last
  CutJobBuilder FBuilder;
};
