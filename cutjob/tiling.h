#pragma once
// Tile splitting for the Tiled sort: walks along x in steps of about the tile
// distance, picks for each boundary a vertical line near the nominal one that
// meets the paths as favourably as possible, and splits the paths it crosses
// into open pieces there, so the cutter can finish one stretch of media
// before it moves on to the next.

#include <optional>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"
#include "settings/app_settings.h"

// One crossing of a path with a tile line: the crossing lies on the segment
// from point index + 1 to point index of its path.
struct InterListStruct {
  ExtendedPoint intersect;
  int index = 0;
  int findreturn = 0;  // the crossing test's result; always 1 when recorded
};

// Spacing of candidate lines and how far beyond the job's y range they reach.
inline constexpr long double kTileStep = 50;
// Number of candidate lines examined per boundary; index 15 is the nominal one.
inline constexpr int kTileCandidates = 32;
inline constexpr int kTileNominal = 15;
// How far before the tile's end the candidate search begins.
inline constexpr long double kTileLookback = 750;
// A path that reaches less than this far past the line is not split.
inline constexpr long double kTileMinOverhang = 2032;
// What a crossing that cannot be split cleanly costs a candidate line.
inline constexpr long long kTileObstacleScore = 50;

// Fills every path's minx and maxx with its smallest and largest x (a path
// without points keeps them).
void MeasurePathExtents(CutPaths& polygons);

// The boundary of the tile that starts at tileStart: the x of the chosen
// candidate line, or nullopt when the rest of the job fits in this tile.
// Expects minx/maxx to be current.
std::optional<long double> FindTileBoundary(const CutPaths& polygons, const JobBox& box,
                                            long double tileStart, long double tileDistance);

// Splits every path that the line at x crosses cleanly into open pieces named
// "split" + pieceCounter (which counts on), appended to the list in place of
// the path. Paths reaching less than TILE_MIN_OVERHANG past x stay whole.
void SplitPathsAtLine(CutPaths& polygons, const JobBox& box, long double x, int& pieceCounter);

// The tiling stage: tiles of dev.dmTiled from box.MinX to box.MaxX.
void SplitIntoTiles(CutPaths& polygons, const JobBox& box, const CutterSettings& dev);
