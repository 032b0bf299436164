/*
 * Derives a job's figures by replaying its command text move by move, and formats them as a
 * sentence or as JSON. `ComputeJobStatistics` sums cut and raised lengths and times, and tracks
 * the extent of lowered moves only. It adds the serial transfer estimate from the byte count and
 * the pacing options. `ComputePanelStatistics` runs the same computation on each panel's slice of
 * the text. All lengths stay in plotter units until formatting converts them to millimetres.
 */
#include "cutjob/job_statistics.h"

#include <algorithm>
#include <cmath>

#include "cutjob/command_reader.h"
#include "cutjob/panels.h"
#include "geometry/utils.h"
#include "settings/units.h"

namespace {

constexpr long double kPlotterUnitsPerMm = kPlotterUnitsPerCentimetre / 10.0L;

// A speed of zero or below means the text set none, so the cutter's assumed default is used.
// Dividing by speed times units per centimetre turns cm/s into plotter units per second.
long double Seconds(long double plotterUnits, long double speedCmPerSecond, long double fallback) {
  const long double speed = speedCmPerSecond > 0 ? speedCmPerSecond : fallback;
  return plotterUnits / (speed * kPlotterUnitsPerCentimetre);
}

std::string Fixed(long double value, int decimals) {
  // ExtToStr trims trailing zeros; a figure reads better with its decimals.
  std::string text = ExtToStr(value, decimals);
  if (decimals > 0) {
    std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
      text += '.';
      dot = text.size() - 1;
    }
    // Pads with zeros up to the wanted decimals. For example, "2.5" with 3 decimals gets two zeros
    // and becomes "2.500". "3" first gains a dot and then three zeros, giving "3.000".
    text.append(static_cast<std::size_t>(decimals) - (text.size() - dot - 1), '0');
  }
  return text;
}

std::string Duration(long double seconds) {
  // Rounds to whole seconds, then drops the smallest unit above an hour. For example, 125 s reads
  // "2 min 5 s" and 3725 s reads "1 h 2 min".
  const auto whole = static_cast<std::int64_t>(std::llround(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

std::string ModeName(SerialFlowControl mode) {
  return kSerialFlowControlNames[static_cast<int>(mode)];
}

}  // namespace

long double PlotterUnitsToMm(long double plotterUnits) {
  return plotterUnits / kPlotterUnitsPerMm;
}

long double SerialTransferSeconds(std::int64_t bytes, const CuttingOptions& options) {
  const long double onTheWire = static_cast<long double>(bytes) / kSerialBytesPerSecond;
  // With flow control the line paces itself, so only the wire time counts.
  if (SerialFlowControlOf(options) != SerialFlowControl::SfNone) return onTheWire;
  // Rounds the chunk count up, so a partial last chunk still pays a pause. For example, 9000 bytes
  // in 4000-byte chunks make 3 chunks; 0 bytes make none. The pause option is in milliseconds.
  const std::int64_t chunks = (bytes + kSerialChunkBytes - 1) / kSerialChunkBytes;
  return onTheWire +
         static_cast<long double>(chunks) * static_cast<long double>(options.serialChunkPause) / 1000;
}

JobStatistics ComputeJobStatistics(std::string_view commandText, const CuttingOptions& options,
                                   const CurveFlattening& flattening) {
  JobStatistics stats;
  stats.flattening = flattening;
  bool anyCut = false;
  long double minX = 0, minY = 0, maxX = 0, maxY = 0;
  const auto widen = [&](const ExtendedPoint& p) {
    // The first lowered point seeds the box, so the zero starting values never stretch the extent;
    // a text with no cuts reports width and height 0.
    if (!anyCut) {
      minX = maxX = p.x;
      minY = maxY = p.y;
      anyCut = true;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  };
  ReadCommandText(commandText, [&](const PlotMove& move) {
    const long double length = std::hypot(move.to.x - move.from.x, move.to.y - move.from.y);
    if (move.penDown) {
      // A cut is counted where the reader marks a move as starting a cut, not on every lowered
      // move.
      if (move.startsCut) ++stats.paths;
      stats.cutLength += length;
      stats.cutSeconds += Seconds(length, move.speed, kDefaultCutSpeed);
      widen(move.from);
      widen(move.to);
    } else {
      stats.travel += length;
      // Raised moves add to the time as well, at the raised speed, but not to the extent.
      stats.cutSeconds += Seconds(length, move.speed, kDefaultUpSpeed);
    }
  });
  stats.width = maxX - minX;
  stats.height = maxY - minY;
  stats.bytes = static_cast<std::int64_t>(commandText.size());
  stats.transferSeconds = SerialTransferSeconds(stats.bytes, options);
  stats.transferMode = SerialFlowControlOf(options);
  return stats;
}

std::string FormatJobStatistics(const JobStatistics& s) {
  return std::to_string(s.paths) + (s.paths == 1 ? " path" : " paths") + ", cut " +
         Fixed(PlotterUnitsToMm(s.cutLength), 1) + " mm, travel " + Fixed(PlotterUnitsToMm(s.travel), 1) +
         " mm, extent " + Fixed(PlotterUnitsToMm(s.width), 1) + " x " + Fixed(PlotterUnitsToMm(s.height), 1) +
         " mm, " + std::to_string(s.bytes) + " bytes; cutting about " + Duration(s.cutSeconds) +
         ", serial transfer about " + Duration(s.transferSeconds) +
         (s.transferMode == SerialFlowControl::SfNone ? "" : " with " + ModeName(s.transferMode)) +
         (s.flattening.curves > 0
              ? "; curve tolerance " + Fixed(PlotterUnitsToMm(s.flattening.tolerance), 3) +
                    " mm, cut within " + Fixed(PlotterUnitsToMm(s.flattening.deviation), 3) +
                    " mm of the curves"
              : std::string());
}

std::string JobStatisticsJson(const JobStatistics& s) {
  return "{\"paths\": " + std::to_string(s.paths) +
         ", \"cut_length_mm\": " + Fixed(PlotterUnitsToMm(s.cutLength), 3) +
         ", \"travel_mm\": " + Fixed(PlotterUnitsToMm(s.travel), 3) +
         ", \"width_mm\": " + Fixed(PlotterUnitsToMm(s.width), 3) +
         ", \"height_mm\": " + Fixed(PlotterUnitsToMm(s.height), 3) +
         ", \"bytes\": " + std::to_string(s.bytes) + ", \"cut_seconds\": " + Fixed(s.cutSeconds, 2) +
         ", \"transfer_seconds\": " + Fixed(s.transferSeconds, 2) + ", \"transfer_mode\": \"" +
         ModeName(s.transferMode) + "\"" +
         ", \"curve_tolerance_mm\": " + Fixed(PlotterUnitsToMm(s.flattening.tolerance), 4) +
         ", \"curve_deviation_mm\": " + Fixed(PlotterUnitsToMm(s.flattening.deviation), 4) + "}";
}

std::vector<PanelStatistics> ComputePanelStatistics(const std::string& commandText,
                                                    const PanelLayout& panels) {
  std::vector<PanelStatistics> result;
  for (const Panel& panel : panels.panels) {
    // Panels whose text range is empty are left out, so the list can be shorter than the panel
    // count.
    if (panel.textEnd <= panel.textBegin) continue;
    PanelStatistics s;
    // Offsets are measured from the job's lower corner, not from the plotter origin.
    s.x = panel.box.minX - panels.job.minX;
    s.y = panel.box.minY - panels.job.minY;
    s.width = panel.box.Width();
    s.height = panel.box.Height();
    // Computed with default options and no flattening figures, so the transfer estimate uses the
    // default pacing.
    s.job = ComputeJobStatistics(PanelCommandText(commandText, panel));
    result.push_back(s);
  }
  return result;
}

std::string FormatPanelStatistics(const PanelStatistics& p, std::size_t number) {
  return "panel " + std::to_string(number) + " at " + Fixed(PlotterUnitsToMm(p.x), 1) + ", " +
         Fixed(PlotterUnitsToMm(p.y), 1) + " mm: " + Fixed(PlotterUnitsToMm(p.width), 1) + " x " +
         Fixed(PlotterUnitsToMm(p.height), 1) + " mm, " + std::to_string(p.job.paths) +
         (p.job.paths == 1 ? " path" : " paths") + ", cut " + Fixed(PlotterUnitsToMm(p.job.cutLength), 1) +
         " mm, " + std::to_string(p.job.bytes) + " bytes";
}

std::string PanelStatisticsJson(const std::vector<PanelStatistics>& panels) {
  std::string json = "[";
  for (const PanelStatistics& p : panels) {
    // Any object already written makes the text longer than the opening bracket, so a separator
    // goes before each later one.
    if (json.size() > 1) json += ", ";
    json += "{\"x_mm\": " + Fixed(PlotterUnitsToMm(p.x), 3) +
            ", \"y_mm\": " + Fixed(PlotterUnitsToMm(p.y), 3) +
            ", \"width_mm\": " + Fixed(PlotterUnitsToMm(p.width), 3) +
            ", \"height_mm\": " + Fixed(PlotterUnitsToMm(p.height), 3) +
            ", \"paths\": " + std::to_string(p.job.paths) +
            ", \"cut_length_mm\": " + Fixed(PlotterUnitsToMm(p.job.cutLength), 3) +
            ", \"bytes\": " + std::to_string(p.job.bytes) + "}";
  }
  return json + "]";
}
