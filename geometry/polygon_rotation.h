#pragma once
// Turning the start of a closed loop (whose last vertex repeats its first) to
// another of its vertices without changing the loop.

#include "geometry/polygon.h"

// The loop starts one vertex later: every vertex moves one place towards the
// front and the last becomes a copy of the new first.
void RotateBkd(CutPath& thispoly);
// The loop starts one vertex earlier: every vertex moves one place towards the
// end and the first becomes a copy of the new last.
void RotateFwd(CutPath& thispoly);
// Makes vertex minidx the start with the fewer single steps: backwards minidx
// times when that is shorter, else forwards (count - 1 - minidx) times (a tie
// steps forwards). Runs in time linear in the vertex count.
void RotateClosedPoly(CutPath& thispoly, int minidx);
