#pragma once
// Panels: a sign taller than the media is cut in bands across the roll (y),
// each band a job of its own that fits the media. Neighbouring bands overlap,
// every path is cut on each band it crosses, and marks at the ends of each
// overlap let the applied pieces be lined up.

#include <cstddef>
#include <string>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "geometry/polygon.h"

// One band of the placed job, lo <= y <= hi, overlap included.
struct PanelBand {
  long double lo = 0, hi = 0;
};

// The fewest bands of equal height from minY to maxY such that each fits
// mediaWidth, neighbours sharing a strip of overlap. One band when the job
// fits. Expects 0 <= overlap < mediaWidth.
std::vector<PanelBand> PanelBands(long double minY, long double maxY, long double mediaWidth,
                                  long double overlap);

// The parts of the paths that lie within lo <= y <= hi. A path wholly inside
// is copied as it is; any other path gives open pieces that end on the band's
// edges (a loop is walked from a vertex outside, so no piece ends at its
// start vertex). Pieces shorter than minPiece, or without length, are left
// out: near an edge they lie in the overlap the neighbour cuts too.
CutPaths ClipPathsToBand(const CutPaths& polygons, const PanelBand& band, long double minPiece);

// Alignment marks of band i: at both ends (in x, outside minX..maxX) of each
// strip it shares with a neighbour, a bracket whose arms run along the strip's
// two edges. Neighbours get the same marks at the same places.
void AddPanelMarks(CutPaths& panel, const std::vector<PanelBand>& bands, std::size_t i, long double minX,
                   long double maxX);

// Where the marks go: this far outside the artwork, arms this long.
inline constexpr long double kPanelMarkGap = 200;
inline constexpr long double kPanelMarkArm = 200;

// One panel of a panelled job, in the placed job's coordinates: its box (y
// the band, x what it cuts) and where its commands lie in the command text
// (a text range, both 0 when it was not written).
struct Panel {
  JobBox box;
  std::size_t firstLine = 0, endLine = 0;  // lines of the builder's hpgl
  std::size_t textBegin = 0, textEnd = 0;  // bytes of the joined text
};

// The panels of the last build: empty when the job fits the media (or
// panelling is off). job is the whole placed job, artwork its box before the
// weed border and the further copies of a row.
struct PanelLayout {
  JobBox job;
  JobBox artwork;
  std::vector<Panel> panels;

  bool Empty() const { return panels.empty(); }
};

// Panel i's own job as a cut of it alone sends it: the page header and its
// commands taken from the whole text.
std::string PanelCommandText(const std::string& wholeText, const Panel& panel);
