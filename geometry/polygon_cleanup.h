#pragma once
// Clean-up of the raw polygons the cut-job builder collects: gluing the
// consecutive pieces a drawn path was broken into (Reassemble) and dropping
// vertices that add nothing to the cut (ListCleanup).

#include "geometry/polygon.h"

// Fixed tolerances of the clean-up, in plotter units (angles in radians).
inline constexpr long double kCleanupShortVector = 4;
inline constexpr long double kCleanupSmallTurn = 0.08726646259971647L;  // 5 degrees
inline constexpr long double kCleanupSlopeEpsilon = 1e-4L;
inline constexpr int kReassembleEpsilon = 3;

// Removes missing polygon entries, then, in every polygon of more than three
// vertices, each inner vertex B of a triple A, B, C when both its segments are
// shorter than CLEANUP_SHORT_VECTOR (Manhattan), or when A-B and A-C are
// shorter than minimumVector and the path turns less than 5 degrees at B, or
// when A-B and B-C have the same slope. First and last vertices stay, and no
// polygon drops below three vertices here. Polygons left with fewer than two
// vertices are removed.
void ListCleanup(CutPaths& polygons, int minimumVector);

// The gluing step of Reassemble, one polygon at a time: next, the polygon that
// followed out.back() in the list, is glued onto out.back() when both are open
// and their ends meet, otherwise appended to out. Handing it a list's
// polygons in order glues exactly as Reassemble does, so a builder can glue
// the pieces of a large job as they are drawn instead of keeping them all.
class NeighbourGlue {
 public:
  void Add(CutPaths& out, std::unique_ptr<CutPath> next);

 private:
  int combCounter_ = 0;  // numbers the "comb" polygons
};

// The end of Reassemble: negates every y and scales every point by
// scalePercent / 100, scalePercent clamped to 1..1000.
void ScaleReassembled(CutPaths& polygons, int scalePercent);
// The factor ScaleReassembled scales by.
long double ScaleFactor(int scalePercent);

// Glues neighbouring open polygons of one pen whose ends meet within
// REASSEMBLE_EPSILON (the pieces of one drawn path), marking a polygon closed
// when the glued piece returns to its start; then negates every y and scales
// every point by scalePercent / 100, scalePercent clamped to 1..1000.
// Polygons built here from two pieces are named "comb0", "comb1", ...
void Reassemble(CutPaths& polygons, int scalePercent);
