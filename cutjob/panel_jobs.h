#pragma once
// The panel stage: when the placed job is taller than the media, it is cut in
// panels (cutjob/panels.h), each written as a job of its own at its own
// origin, with the settings' loop direction, sort, overcut, blade offset and
// tools applied within it, one after another along the roll.

#include "cutjob/command_text.h"
#include "cutjob/panels.h"
#include "settings/stop_token.h"

// More panels than this are refused: the overlap then leaves almost no media.
inline constexpr std::size_t kMaxPanels = 1000;

// Writes the panels of the placed job into hpgl (after its page header) and
// returns them; choice 0 writes all, N only panel N (1-based). Writes nothing
// and returns an empty layout when panelling is off or the job fits the
// media. Throws std::invalid_argument with a message for the user when the
// options cannot work or panel N does not exist.
PanelLayout WritePanelJobs(HpglLines& hpgl, const CutPaths& polygons, const JobBox& box,
                           const CutterSettings& dev, const CuttingOptions& options, int choice,
                           const orvex::stop_token& stop = {});
