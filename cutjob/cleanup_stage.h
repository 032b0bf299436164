#pragma once
// The clean-up stages of the cut pipeline with their tolerances taken from the
// cutter settings record: reassembly and scaling, vertex clean-up and joining.

#include "cutjob/settings.h"
#include "geometry/polygon.h"

// Glues consecutive pieces, negates y and scales by dev.dmScale percent.
void Reassemble(TPolygons& polygons, const Tedev& dev);
// Vertex clean-up with dev.dmMinimumVector. eps is accepted for the callers'
// sake and not consulted.
void ListCleanup(TPolygons& polygons, const Tedev& dev, int eps);
// Joins open paths whose ends meet within Epsilon (clean-up with
// dev.dmMinimumVector); returns the number of searches made.
int JoinPaths(TPolygons& polygons, const Tedev& dev, int Epsilon);
