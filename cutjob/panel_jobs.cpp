/*
 * Splits a job wider than the media into bands across the roll and writes each band as a complete
 * job. The row copies are first turned into real geometry on a deep copy of the paths, so clipping
 * sees them and the caller's paths stay untouched. Each band is clipped, optionally marked and
 * boxed; if chosen, it is also tiled, given its loop direction, ordered and written, and the hpgl
 * line range it took is recorded. The option, panel-count, choice and row-copy checks all throw
 * before any line is written.
 */
#include "cutjob/panel_jobs.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "cutjob/inside_first.h"
#include "cutjob/layout.h"
#include "cutjob/ordering.h"
#include "cutjob/tiling.h"
#include "settings/job_control.h"
#include "settings/stop_token.h"

namespace {

// Copies of a row laid out as geometry beyond this many would only exhaust
// memory; the command writer refuses as many for the same reason.
constexpr int kMaxRowCopies = 10000;

// The further copies of a row become geometry, stacked across the roll as
// the command writer would place them, so they are panelled with the rest.
void StackRowCopies(CutPaths& polygons, int copies, long double step) {
  const std::size_t original = polygons.size();
  // original is fixed first, so the copies pushed in this loop are never copied again. With step
  // 627, copy 2 lands 1254 higher in y.
  for (int k = 1; k < copies; ++k) {
    for (std::size_t i = 0; i < original; ++i) {
      auto copy = std::make_unique<CutPath>(*polygons[i]);
      for (ExtendedPoint& p : copy->points) p.y += k * step;
      polygons.push_back(std::move(copy));
    }
  }
}

JobBox PanelBox(const CutPaths& pieces, const PanelBand& band, long double fallbackX) {
  // y comes from the band and x only from the clipped points, so a band with no points gets zero
  // width at fallbackX.
  JobBox box{fallbackX, band.lo, fallbackX, band.hi};
  bool first = true;
  for (const auto& piece : pieces) {
    for (const ExtendedPoint& p : piece->points) {
      box.minX = first ? p.x : std::min(box.minX, p.x);
      box.maxX = first ? p.x : std::max(box.maxX, p.x);
      first = false;
    }
  }
  return box;
}

// One panel's job, as EmitJobCommands writes a whole one: the row copies are
// already in the geometry, and a panel followed by another always advances
// past itself, so the next is not cut on top of it.
void EmitPanelCommands(HpglLines& hpgl, const CutPaths& pieces, const JobBox& box, const CutterSettings& dev,
                       const CuttingOptions& options, bool anotherFollows) {
  const long double width = box.Width();
  EmitUnroll(hpgl, dev, width);
  EmitFindOrigin(hpgl, dev, width, box.Height());
  if (dev.HasFlag(DMF_SENDFORCE) || dev.HasFlag(DMF_RUBBER)) EmitForces(hpgl, dev);
  if (dev.HasFlag(DMF_SENDSPEED) || dev.HasFlag(DMF_RUBBER)) EmitSpeeds(hpgl, dev);
  CutterSettings oneRow = dev;
  // The copies are already in pieces, so the writer must not repeat the row again.
  oneRow.dmStepCount = 1;
  EmitCuttingPasses(hpgl, pieces, box, oneRow, options);
  CutterSettings ending = dev;
  // Clearing DMF_ENDORIGIN on a copy leaves dev unchanged for later panels.
  if (anotherFollows) ending.SetFlag(DMF_ENDORIGIN, false);
  EmitEndMove(hpgl, ending, width);
  TerminateLastLine(hpgl);
  SendPageTrailer(hpgl, ending);
}

}  // namespace

PanelLayout WritePanelJobs(HpglLines& hpgl, const CutPaths& polygons, const JobBox& box,
                           const CutterSettings& dev, const CuttingOptions& options, int choice,
                           const orvex::stop_token& stop) {
  PanelLayout layout;
  if (options.mediaWidth <= 0) return layout;
  if (const std::string problem = PanelOptionsProblem(options); !problem.empty())
    throw std::invalid_argument(problem);

  const int rows = CopiesPerRow(dev);
  const long double step = CopyRowStep(box, dev);
  layout.job = box;
  // With maxY 500, three copies per row and step 627, the stacked job reaches 500 + 2 * 627 =
  // 1754.
  layout.job.maxY = box.maxY + (rows - 1) * step;
  layout.artwork = box;
  if (dev.HasFlag(DMF_WEEDBORDER)) {
    layout.artwork.minX += dev.dmWeedSpace;
    layout.artwork.minY += dev.dmWeedSpace;
    layout.artwork.maxX -= dev.dmWeedSpace;
    layout.artwork.maxY -= dev.dmWeedSpace;
  }
  // A job that fits returns an empty layout, not the one filled in above.
  if (layout.job.Height() <= options.mediaWidth) return {};

  const std::vector<PanelBand> bands =
      PanelBands(layout.job.minY, layout.job.maxY, options.mediaWidth, options.panelOverlap);
  if (bands.size() > kMaxPanels)
    throw std::invalid_argument("the job would need " + std::to_string(bands.size()) +
                                " panels across the media width; at most " + std::to_string(kMaxPanels) +
                                " are made (a wider MediaWidth or a smaller PanelOverlap needs fewer)");
  // choice may equal bands.size(), since panels are numbered from 1.
  if (choice < 0 || static_cast<std::size_t>(choice) > bands.size())
    throw std::invalid_argument("there is no panel " + std::to_string(choice) + ": the job has " +
                                std::to_string(bands.size()) + " panels");
  if (rows > kMaxRowCopies)
    throw std::length_error("copies per row " + std::to_string(rows) + " is more than " +
                            std::to_string(kMaxRowCopies));

  CutPaths stacked;
  stacked.reserve(polygons.size() * static_cast<std::size_t>(rows));
  for (const auto& path : polygons) stacked.push_back(std::make_unique<CutPath>(*path));
  StackRowCopies(stacked, rows, step);

  // A negative minimum is treated as 0.
  const long double minPiece = std::max<long double>(0, dev.dmMinimumVector);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    ThrowIfStopped(stop);
    CutPaths pieces = ClipPathsToBand(stacked, bands[i], minPiece);
    if (options.panelMarks) AddPanelMarks(pieces, bands, i, layout.job.minX, layout.job.maxX);
    Panel panel;
    panel.box = PanelBox(pieces, bands[i], layout.job.minX);
    // Every band is clipped and boxed, so layout.panels gets one entry per band, but only the
    // chosen panels are written.
    const bool written = choice == 0 || static_cast<std::size_t>(choice) == i + 1;
    if (written) {
      panel.firstLine = hpgl.size();
      if (dev.HasFlag(DMF_SORTTILED)) SplitIntoTiles(pieces, panel.box, dev);
      SetLoopDirection(pieces, dev);
      OrderPolygons(pieces, panel.box, dev);
      if (options.insideFirst) OrderInsideFirst(pieces);
      // The end move leaves the origin flag off only when all panels are being written and this is
      // not the last one.
      const bool anotherFollows = choice == 0 && i + 1 < bands.size();
      EmitPanelCommands(hpgl, pieces, panel.box, dev, options, anotherFollows);
      panel.endLine = hpgl.size();
    }
    layout.panels.push_back(panel);
  }
  return layout;
}
