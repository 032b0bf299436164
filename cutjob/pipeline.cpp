// The document pipeline of the cut-job builder: begin, end (path to polygons,
// the end-of-document stages in their fixed order, command text).

#include "cutjob/pipeline.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "cutjob/cleanup_stage.h"
#include "cutjob/inside_first.h"
#include "cutjob/layout.h"
#include "cutjob/ordering.h"
#include "cutjob/panel_jobs.h"
#include "cutjob/tiling.h"
#include "settings/log.h"

namespace {

// Flatness every drawn path is flattened with before it becomes polygons.
constexpr float kFlatness = 0.25f;
// The joining search widens its tolerance in steps of this many plotter units.
constexpr std::int64_t kJoinStep = 5;

}  // namespace

void CleanUpAndJoin(CutPaths& polygons, const CutterSettings& dev) {
  if (!dev.HasFlag(DMF_COMBINE)) {
    ListCleanup(polygons, dev, 0);
    return;
  }
  const std::int64_t limit = kJoinStep * dev.dmSamePoint;
  for (std::int64_t eps = 0; eps < limit && eps <= std::numeric_limits<int>::max(); eps += kJoinStep) {
    if (JoinPaths(polygons, dev, static_cast<int>(eps)) <= 0) break;
  }
}

bool EmitJobCommands(HpglLines& hpgl, const CutPaths& polygons, const JobBox& box, const CutterSettings& dev,
                     const CuttingOptions& options) {
  const long double width = box.Width();
  EmitUnroll(hpgl, dev, width);
  EmitFindOrigin(hpgl, dev, width, box.Height());
  if (dev.HasFlag(DMF_SENDFORCE) || dev.HasFlag(DMF_RUBBER)) EmitForces(hpgl, dev);
  if (dev.HasFlag(DMF_SENDSPEED) || dev.HasFlag(DMF_RUBBER)) EmitSpeeds(hpgl, dev);
  EmitCuttingPasses(hpgl, polygons, box, dev, options);
  EmitEndMove(hpgl, dev, width, options.compactCoordinates);
  TerminateLastLine(hpgl);
  return SendPageTrailer(hpgl, dev);
}

void CutJobBuilder::BeginDoc() {
  path.Clear();
  DrvStartDoc();
}

bool CutJobBuilder::DrvStartDoc() {
  polygons.clear();
  glue_ = NeighbourGlue{};
  gluedCount_ = 0;
  gluedAway_ = 0;
  beginPolygon = -1;
  hpgl.clear();
  flattening = CurveFlattening{};
  SendPageHeader(hpgl);
  return true;
}

bool CutJobBuilder::DrvSendPage() {
  beginPolygon = static_cast<std::int32_t>(polygons.size());
  return true;
}

void CutJobBuilder::GlueFinishedPolygons(bool lastToo) {
  const std::size_t finished = polygons.size() - (lastToo || polygons.empty() ? 0 : 1);
  if (gluedCount_ >= finished) return;
  CutPaths pending(std::make_move_iterator(polygons.begin() + static_cast<std::ptrdiff_t>(gluedCount_)),
                   std::make_move_iterator(polygons.end()));
  const std::size_t before = polygons.size();
  polygons.resize(gluedCount_);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (gluedCount_ + i < finished)
      glue_.Add(polygons, std::move(pending[i]));
    else
      polygons.push_back(std::move(pending[i]));
  }
  gluedCount_ = polygons.size() - (before - finished);
  gluedAway_ += before - polygons.size();
}

void CutJobBuilder::PathToPolygons() {
  // The flattened points go straight into the polygons, which are glued as
  // they are finished, and the drawn path is freed as it is read: the job's
  // points are held about once, not three times.
  GlueFinishedPolygons(false);
  glueAsDrawn_ = true;
  struct StopGluing {
    bool& flag;
    ~StopGluing() { flag = false; }
  } stopGluing{glueAsDrawn_};
  // The path is in plotter units before the job's scale; the cap is a length
  // in the command text, after it.
  const long double scale = ScaleFactor(settings.dmScale);
  const long double cap = cutting.curveTolerance > 0 ? cutting.curveTolerance / scale : 0;
  if (path.Count() > 0) flattening = {path.FlattenTolerance(kFlatness, cap) * scale, path.CurveCount()};
  long double deviation = 0;
  path.TakeFlattened(
      kFlatness,
      [this](const ExtendedPathPoint& point) {
        switch (point.kind) {
          case PathPointKind::MoveTo:
            curPenSelected = static_cast<std::uint8_t>(GetPenNumber(point.color));
            PolygonPenUp(point.point);
            break;
          case PathPointKind::LineTo:
            PolygonPenDown(point.point);
            break;
          case PathPointKind::CurveTo:  // flattening leaves none; never cut one
            messages.push_back("Must flatten image before draw");
            break;
          case PathPointKind::Close:
            break;
        }
      },
      cap, &deviation);
  flattening.deviation = deviation * scale;
}

std::string CutJobBuilder::EndDoc(const orvex::stop_token& stop, const ProgressCallback& progress) {
  PathToPolygons();
  DrvEndDoc(stop, progress);
  // Where each panel's lines lie in the joined text.
  std::size_t line = 0, offset = 0;
  for (Panel& panel : panels_->panels) {
    if (panel.endLine == 0) continue;
    for (; line < panel.firstLine; ++line) offset += hpgl[line].size() + 1;
    panel.textBegin = offset;
    for (; line < panel.endLine; ++line) offset += hpgl[line].size() + 1;
    panel.textEnd = offset;
  }
  return JoinCommandText(hpgl);
}

bool CutJobBuilder::DrvEndDoc(const orvex::stop_token& stop, const ProgressCallback& progress) {
  *panels_ = PanelLayout{};
  if (polygons.empty()) {
    if (panelChoice != 0)
      throw std::invalid_argument("there is nothing to cut, so no panel " + std::to_string(panelChoice));
    return false;
  }
  const CutterSettings& dev = settings;
  Logout().AddToLog("TPrinter.DrvEndDoc starting");
  Logout().AddToLog("TPrinter.DrvEndDoc end initial polygons");

  // Each stage is reported before it runs; a stop ends the build between two.
  const auto stage = [&stop, &progress](const char* name, double fraction) {
    ThrowIfStopped(stop);
    ReportProgress(progress, name, fraction);
  };
  stage("join", 0.0);
  // Reassembly: finish gluing the pieces, then flip and scale.
  GlueFinishedPolygons(true);
  ScaleReassembled(polygons, dev.dmScale);
  CleanUpAndJoin(polygons, dev);
  stage("layout", 0.3);
  LayOutJob(*this, dev);  // placement, job box, weed border
  if (cutting.mediaWidth > 0 || panelChoice != 0) {
    stage("panels", 0.35);
    *panels_ = WritePanelJobs(hpgl, polygons, jobBox, dev, cutting, panelChoice, stop);
    if (!panels_->Empty()) {
      ReportProgress(progress, "commands", 1.0);
      return true;
    }
    if (panelChoice != 0)
      throw std::invalid_argument("there is no panel " + std::to_string(panelChoice) +
                                  ": the job fits the media and is cut whole");
  }
  if (dev.HasFlag(DMF_SORTTILED)) {
    stage("tiles", 0.35);
    SplitIntoTiles(polygons, jobBox, dev);
  }
  stage("order", 0.4);
  SetLoopDirection(polygons, dev);
  OrderPolygons(polygons, jobBox, dev);
  if (cutting.insideFirst) OrderInsideFirst(polygons);
  stage("commands", 0.8);
  const bool written = EmitJobCommands(hpgl, polygons, jobBox, dev, cutting);
  ReportProgress(progress, "commands", 1.0);
  return written;
}
