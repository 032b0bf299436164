#pragma once
// Figures about a cut job, worked out from the very command text that is sent:
// how many cuts, how long they are, how far the tool travels raised, how large
// the cut really is, how many bytes go out, and estimates of the cutting and
// serial transfer times.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cutjob/curve_flattening.h"
#include "settings/cutting_options.h"

// Speed assumed where the text sets none (speeds not sent): the cutter's
// speed is then its own, and the estimate takes what the default settings
// would send, "VS39" and "UV39", in the command's unit of cm/s.
inline constexpr long double kDefaultCutSpeed = 39;
inline constexpr long double kDefaultUpSpeed = 39;

// The serial line: 38400 bit/s with 10 bits per byte (8N1). Without flow
// control a cut job goes out in chunks of at most 4000 bytes, each followed
// by the chunk pause (SerialChunkPause, 3 s unless set); with flow control
// the line runs at its own speed.
// (kSerialBytesPerSecond and kSerialChunkBytes: settings/cutting_options.h)
inline constexpr long double kSerialPauseSeconds = 3;

struct JobStatistics {
  std::int64_t paths = 0;             // cuts: each time the tool goes down
  long double cutLength = 0;          // plotter units with the tool down
  long double travel = 0;             // plotter units with the tool up
  long double width = 0, height = 0;  // extent of the cuts, plotter units
  std::int64_t bytes = 0;             // the command text as sent
  long double cutSeconds = 0;         // moves at the text's speeds
  long double transferSeconds = 0;    // over the serial line with its pacing
  SerialFlowControl transferMode = SerialFlowControl::SfNone;
  CurveFlattening flattening;  // how the job's curves were flattened
};

// The transfer time is for the serial pacing options sets (flow control,
// chunk pause); flattening is what the build that wrote the text reports (the
// text itself holds no curves).
JobStatistics ComputeJobStatistics(std::string_view commandText, const CuttingOptions& options = {},
                                   const CurveFlattening& flattening = {});

// Seconds to send bytes over the serial line with the pacing options sets.
long double SerialTransferSeconds(std::int64_t bytes, const CuttingOptions& options);

// Plotter units in millimetres (40 per mm).
long double PlotterUnitsToMm(long double plotterUnits);

// One line for people: "4 paths, cut 300.0 mm, travel 25.0 mm, extent 100.0 x
// 50.0 mm, 120 bytes; cutting about 1 s, serial transfer about 3 s", and for
// a job with curves "; curve tolerance 0.250 mm, cut within 0.010 mm of the
// curves".
std::string FormatJobStatistics(const JobStatistics& stats);
// One JSON object with the keys paths, cut_length_mm, travel_mm, width_mm,
// height_mm, bytes, cut_seconds, transfer_seconds, transfer_mode ("none",
// "xonxoff" or "rtscts"), curve_tolerance_mm and curve_deviation_mm.
std::string JobStatisticsJson(const JobStatistics& stats);

// --- panels of a job taller than the media ----------------------------------

struct PanelLayout;

// One panel's figures: where its origin lies in the placed job, its size, and
// the statistics of its own job as a cut of that panel alone sends it.
struct PanelStatistics {
  long double x = 0, y = 0;           // plotter units from the job's origin
  long double width = 0, height = 0;  // plotter units
  JobStatistics job;
};

// The figures of every panel whose commands lie in commandText.
std::vector<PanelStatistics> ComputePanelStatistics(const std::string& commandText,
                                                    const PanelLayout& panels);
// "panel 2 at 0.0, 190.0 mm: 410.0 x 200.0 mm, 4 paths, cut 300.0 mm, 120 bytes".
std::string FormatPanelStatistics(const PanelStatistics& panel, std::size_t number);
// A JSON list of objects with x_mm, y_mm, width_mm, height_mm, paths,
// cut_length_mm and bytes.
std::string PanelStatisticsJson(const std::vector<PanelStatistics>& panels);
