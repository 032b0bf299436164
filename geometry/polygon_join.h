#pragma once
// Joining of open paths whose ends meet anywhere in the job, and marking of
// closed loops.

#include "geometry/polygon.h"

// Repeats passes until one joins nothing. Each pass runs ListCleanup with
// minimumVector, marks every polygon whose ends meet within Epsilon as closed
// (its last vertex then takes the first's exact coordinates), and then, for
// every open polygon P in list order, joins the first later open polygon Q of
// the same pen whose ends meet P's (tested in the order: P's last with Q's
// first, Q's last with P's first, both lasts, both firsts), searching again
// from the same place after each join.
//
// Returns how many times an open polygon was taken as the base of a search,
// over all passes; 0 for an empty list or when no open polygon remains.
// The partner search uses a grid of path ends, so a pass takes time about
// linear in the number of polygons (unless many ends pile up on one spot),
// with the same result and the same choice among several partners as a scan
// over all later polygons.
int JoinPaths(CutPaths& polygons, int epsilon, int minimumVector);
