#pragma once
// Job layout: puts the cleaned-up artwork on the cutter's media. Mirrors and
// turns every point as the settings ask, measures the job box, optionally
// surrounds the job with a weed border, and tells the command writer where
// each copy of a row goes and how many further copies the cutter repeats.
//
// Axes: x runs along the media (the direction it feeds), y across it.

#include <cstdint>

#include "cutjob/cut_job_builder.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"
#include "settings/app_settings.h"

// The gap that stands in for "auto" job space between copies in a row (1/8 inch).
inline constexpr std::int32_t kAutoRowGap = 127;

// One point after mirroring (x, then y) and the quarter turns (x, y) -> (-y, x):
// one for any rotation bit, two for 180 and 270, three for 270.
ExtendedPoint PlacePoint(ExtendedPoint p, const CutterSettings& dev);

// Clears every polygon's reverse and places every point with PlacePoint.
void PlaceJob(CutPaths& polygons, const CutterSettings& dev);

// The smallest and largest x and y over all points of all polygons; the first
// point initialises all four. (0, 0, 0, 0) when there is no point at all.
JobBox MeasureJobBox(const CutPaths& polygons);

// Widens box by dmWeedSpace on every side and adds the border rectangle
// (MinX,MinY) (MinX,MaxY) (MaxX,MaxY) (MaxX,MinY) (MinX,MinY) with pen 1
// through the builder's PolygonAdd / PolygonAddPoint. The rectangle is an open
// path whose ends coincide; it continues the last polygon when that one ends
// exactly at its first corner with colour 1.
void AddWeedBorder(CutJobBuilder& builder, JobBox& box, const CutterSettings& dev);

// The whole layout stage on the builder: placement, the job box (stored in
// builder.jobBox) and, when DMF_WEEDBORDER is set, the weed border.
void LayOutJob(CutJobBuilder& builder, const CutterSettings& dev);

// --- copies ------------------------------------------------------------------

// Copies written side by side in one job: dmStepCount, at least 1.
int CopiesPerRow(const CutterSettings& dev);

// Space left across the media between neighbouring copies of a row:
// dmJobSpace, or AUTO_ROW_GAP when the job space is "auto".
std::int32_t RowGap(const CutterSettings& dev);

// How far each further copy of a row moves across the media: the job height
// plus the gap, so neighbouring copies never overlap.
long double CopyRowStep(const JobBox& box, const CutterSettings& dev);

// The row offset Y of copy k (from 0): MinY for the first copy, then one row
// step less per copy (Y decreases, so written y = y - Y grows).
long double CopyRowY(const JobBox& box, const CutterSettings& dev, int k);

// What to subtract from a stored point to write it in the job coordinates of
// copy k: (MinX, CopyRowY(k)).
ExtendedPoint CopyOffset(const JobBox& box, const CutterSettings& dev, int k);

// The repeat count of the trailer's "ej" line: (dmCopies - 1) / copies per
// row, rounded up. 0 when dmCopies is 1 or less (no repeat line).
std::int64_t FurtherCopiesCount(const CutterSettings& dev);
