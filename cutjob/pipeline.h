#pragma once
// Pieces of the end-of-document pipeline that are more than one stage call,
// for the builder's DrvEndDoc and for anything that runs the stages one by
// one (benchmarks timing each stage).

#include "cutjob/command_text.h"
#include "cutjob/cut_job_builder.h"
#include "geometry/polygon.h"
#include "settings/app_settings.h"

// Clean-up and joining: with DMF_COMBINE, JoinPaths at epsilon 0, 5, 10, ...
// while the previous call still searched for partners and the epsilon stays
// below 5 x dmSamePoint (no call when that is 0 or less); otherwise the plain
// vertex clean-up.
void CleanUpAndJoin(CutPaths& polygons, const CutterSettings& dev);

// Everything written after the paths are ordered: media unroll, find origin,
// forces, speeds, the cutting passes, the end move with its ";" and the page
// trailer.
bool EmitJobCommands(HpglLines& hpgl, const CutPaths& polygons, const JobBox& box, const CutterSettings& dev,
                     const CuttingOptions& options = CuttingOptions{});
