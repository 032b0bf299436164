#pragma once
// Reads the cutter command text back: follows the pen and its position
// through the pen-up, pen-down, absolute and relative moves, the tool
// selections and the speeds the text sets. Whatever is measured about a job
// (statistics, the blade simulation) is measured on the text that is sent, so
// it cannot disagree with it. Commands that do not move the pen or set a
// speed are passed over.

#include <functional>
#include <string_view>

#include "geometry/utils.h"

struct PlotMove {
  ExtendedPoint from, to;  // plotter units
  bool penDown = false;
  bool startsCut = false;  // the first pen-down step after the pen was up
  // The speed the text set for this move, in the command's units (cm/s); 0
  // when the text set none.
  long double speed = 0;
};

// Calls onMove for every pen-down and pen-up step in text, in order. A pen
// that goes down without moving is reported as a zero-length step, so every
// cut the text makes is seen.
void ReadCommandText(std::string_view text, const std::function<void(const PlotMove&)>& onMove);
