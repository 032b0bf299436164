/*
 * Places the job on the media and answers the command writer's copy-layout questions. LayOutJob
 * runs the stage in a fixed order: every point is mirrored and turned, the job box is measured
 * from the placed points, and only then is the weed border added around that box, so the border
 * itself is never mirrored or turned. The copy helpers read the finished box: the row step is its
 * height plus the gap, and copy k's offset lies k steps below its minimum y.
 */
#include "cutjob/layout.h"

#include <algorithm>

namespace {

// Number of quarter turns the rotation bits ask for.
int QuarterTurns(const CutterSettings& dev) {
  // Each passing test adds one turn, so with only DMF_ROTATE180 set the first two tests pass and
  // the result is two turns.
  int turns = 0;
  if (dev.HasFlag(DMF_ROTATE90 | DMF_ROTATE180 | DMF_ROTATE270)) ++turns;
  if (dev.HasFlag(DMF_ROTATE180 | DMF_ROTATE270)) ++turns;
  if (dev.HasFlag(DMF_ROTATE270)) ++turns;
  return turns;
}

void Widen(JobBox& box, const ExtendedPoint& p) {
  box.minX = std::min(box.minX, p.x);
  box.maxX = std::max(box.maxX, p.x);
  box.minY = std::min(box.minY, p.y);
  box.maxY = std::max(box.maxY, p.y);
}

}  // namespace

ExtendedPoint PlacePoint(ExtendedPoint p, const CutterSettings& dev) {
  // Mirroring comes before turning: with DMF_MIRRORX and one turn, (3, 1) becomes (-3, 1) and then
  // (-1, -3).
  if (dev.HasFlag(DMF_MIRRORX)) p.x = -p.x;
  if (dev.HasFlag(DMF_MIRRORY)) p.y = -p.y;
  for (int turn = QuarterTurns(dev); turn > 0; --turn) p = {-p.y, p.x};
  return p;
}

void PlaceJob(CutPaths& polygons, const CutterSettings& dev) {
  for (auto& polygon : polygons) {
    // SetLoopDirection only ever sets reverse and never clears it, so clearing it here makes every
    // placed path start out cut from first point to last.
    polygon->reverse = false;
    for (auto& p : polygon->points) p = PlacePoint(p, dev);
  }
}

JobBox MeasureJobBox(const CutPaths& polygons) {
  JobBox box;
  bool first = true;
  for (const auto& polygon : polygons) {
    for (const auto& p : polygon->points) {
      if (first) {
        box = {p.x, p.y, p.x, p.y};
        first = false;
      } else {
        Widen(box, p);
      }
    }
  }
  return box;
}

void AddWeedBorder(CutJobBuilder& builder, JobBox& box, const CutterSettings& dev) {
  const long double space = dev.dmWeedSpace;
  // box is the caller's reference, so builder.jobBox itself grows: with space 10, a box from 0 to
  // 100 becomes -10 to 110.
  box.maxX += space;
  box.maxY += space;
  box.minX -= space;
  box.minY -= space;

  builder.curPenSelected = 1;
  builder.PolygonAdd({box.minX, box.minY});
  builder.PolygonAddPoint({box.minX, box.maxY});
  builder.PolygonAddPoint({box.maxX, box.maxY});
  builder.PolygonAddPoint({box.maxX, box.minY});
  builder.PolygonAddPoint({box.minX, box.minY});
}

void LayOutJob(CutJobBuilder& builder, const CutterSettings& dev) {
  PlaceJob(builder.polygons, dev);
  builder.jobBox = MeasureJobBox(builder.polygons);
  if (dev.HasFlag(DMF_WEEDBORDER)) AddWeedBorder(builder, builder.jobBox, dev);
}

int CopiesPerRow(const CutterSettings& dev) {
  return std::max<std::int32_t>(dev.dmStepCount, 1);
}

std::int32_t RowGap(const CutterSettings& dev) {
  return dev.dmJobSpace >= kJobspaceAuto ? kAutoRowGap : dev.dmJobSpace;
}

long double CopyRowStep(const JobBox& box, const CutterSettings& dev) {
  return box.Height() + RowGap(dev);
}

long double CopyRowY(const JobBox& box, const CutterSettings& dev, int k) {
  // Stepped copy by copy, the way the writer walks the row.
  const long double step = CopyRowStep(box, dev);
  long double y = box.minY;
  for (int copy = 0; copy < k; ++copy) y -= step;
  return y;
}

ExtendedPoint CopyOffset(const JobBox& box, const CutterSettings& dev, int k) {
  return {box.minX, CopyRowY(box, dev, k)};
}

std::int64_t FurtherCopiesCount(const CutterSettings& dev) {
  if (dev.dmCopies <= 1) return 0;
  const std::int64_t perRow = CopiesPerRow(dev);
  // This rounds (dmCopies - 1) / perRow up: 5 copies with 2 per row give (5 + 0) / 2 = 2 repeats.
  return (static_cast<std::int64_t>(dev.dmCopies) + perRow - 2) / perRow;
}
