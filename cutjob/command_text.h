#pragma once
// The cutter command language: builds the job's command lines (an HPGL
// dialect plus the cutter family's own two-letter commands). Everything here
// only appends text to a list of lines; delivering the text is a separate step.
//
// Number forms, always with "." as the decimal separator:
//   C4  coordinates and relative steps: 4 decimals, trailing zeros dropped
//   C0  job width and height in unroll and find-origin commands: whole number
//   I   forces, offsets, job space, tool numbers, counts: decimal integer
//   V   speeds: setting * 60 / 100, truncated toward zero

#include <cstdint>
#include <string>
#include <vector>

#include "cutjob/cut_job_builder.h"
#include "geometry/drag_knife.h"
#include "geometry/polygon.h"
#include "geometry/utils.h"
#include "settings/app_settings.h"

using HpglLines = std::vector<std::string>;

// The text as delivered to a cutter: every line followed by a line feed.
std::string JoinCommandText(const HpglLines& lines);

std::string FormC4(long double value);
std::string FormC0(long double value);
std::string FormI(std::int64_t value);
std::string FormV(std::int32_t setting);

// "BJ5;" and an empty line.
void SendPageHeader(HpglLines& hpgl);

// A new line "PAPU" x "," y, plus "PDPR" when pendown; current becomes pnt.
void EmitPen(HpglLines& hpgl, const ExtendedPoint& pnt, ExtendedPoint& current, bool pendown);
// Appends to the last line the relative step from current ("dx,dy "), or,
// when relative is false, the absolute "PAx,y;"; current becomes pnt.
void EmitXYParams(HpglLines& hpgl, const ExtendedPoint& pnt, ExtendedPoint& current, bool relative);

// Media unroll lines, only when dmUnrollCount is not 0. With speeds on, the
// unroll speed is UnrollSpeed(dev) (a non-positive one counts as 15).
void EmitUnroll(HpglLines& hpgl, const CutterSettings& dev, long double width);
// The find-origin command chosen by dmFindOrigin (nothing for FoNone).
void EmitFindOrigin(HpglLines& hpgl, const CutterSettings& dev, long double width, long double height);
// Eight force lines, when force sending or rubber mode is on.
void EmitForces(HpglLines& hpgl, const CutterSettings& dev);
// The up-speed line and eight speed lines, when speed sending or rubber mode is on.
void EmitSpeeds(HpglLines& hpgl, const CutterSettings& dev);

// The cutting passes: one pass, or in rubber mode "SP1;" and passes for tool
// 2 then tool 1. Each pass writes dmStepCount copies of every polygon in list
// order, with tool selection, overcut and the point commands. With a blade
// offset in options, every cut is written as the path of the drag knife's
// holder (the blade's direction carries over from one cut to the next); with
// compact coordinates in options, in whole plotter units.
void EmitCuttingPasses(HpglLines& hpgl, const CutPaths& polygons, const JobBox& box,
                       const CutterSettings& dev, const CuttingOptions& options = CuttingOptions{});
// One polygon's pen-down line: "PAPU" start "PDPR", relative steps, "PA" end
// ";" (empty for a polygon without points). offset is subtracted from every
// stored point to give job coordinates. With a knife, the points written are
// its holder's path for the overcut cut.
// With compact, every coordinate is a whole plotter unit (cutjob/compact_coordinates.h).
std::string PolygonLine(const CutPath& polygon, const ExtendedPoint& offset, std::int32_t overcut,
                        DragKnifeCompensator* knife = nullptr, bool compact = false);
// The same line added to hpgl (nothing for a polygon without points).
void EmitPolygonPoints(HpglLines& hpgl, const CutPath& polygon, const ExtendedPoint& offset,
                       std::int32_t overcut, DragKnifeCompensator* knife = nullptr, bool compact = false);

// The move after the job: "PAPU0,0" to the origin, or a pen-up move to
// (width, 0), the width in whole units when compact.
void EmitEndMove(HpglLines& hpgl, const CutterSettings& dev, long double width, bool compact = false);
// Appends ";" to the last line (adds a line ";" when there is none).
void TerminateLastLine(HpglLines& hpgl);

// Job advance, page command and the repeat count for further copies (a
// non-positive dmStepCount counts as 1). Always true.
bool SendPageTrailer(HpglLines& hpgl, const CutterSettings& dev);
