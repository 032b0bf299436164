#pragma once
// The clean-up stages of the cut pipeline with their tolerances taken from the
// cutter settings record: reassembly and scaling, vertex clean-up and joining.

#include "geometry/polygon.h"
#include "settings/app_settings.h"

// Glues consecutive pieces, negates y and scales by dev.dmScale percent.
void Reassemble(CutPaths& polygons, const CutterSettings& dev);
// Vertex clean-up with dev.dmMinimumVector. eps is accepted for the callers'
// sake and not consulted.
void ListCleanup(CutPaths& polygons, const CutterSettings& dev, int eps);
// Joins open paths whose ends meet within Epsilon (clean-up with
// dev.dmMinimumVector); returns the number of searches made.
int JoinPaths(CutPaths& polygons, const CutterSettings& dev, int epsilon);
