#include "cutjob/command_text.h"

#include <optional>
#include <stdexcept>

#include "cutjob/compact_coordinates.h"
#include "cutjob/layout.h"
#include "cutjob/overcut.h"
#include "cutjob/settings_corrections.h"
#include "geometry/parallel_halves.h"

namespace {

// Counts that multiply the text. A settings record can hold any 32-bit value;
// far beyond what a cutter can use they would only exhaust memory, so they
// are refused with a clear message instead.
constexpr std::int32_t kMaxUnrollCount = 10000;
constexpr std::int32_t kMaxStepCount = 10000;
// Room reserved per point of a pen-down line: a relative step of two short
// numbers with their separators, so that a line seldom grows twice.
constexpr std::size_t kBytesPerStep = 16;

// x "," y in form C4, appended straight to the line: a large job writes
// millions of such pairs.
void AppendC4Pair(std::string& line, long double x, long double y) {
  AppendExtToStr(line, x, 4);
  line += ',';
  AppendExtToStr(line, y, 4);
}

}  // namespace

std::string FormC4(long double value) {
  return ExtToStr(value, 4);
}

std::string FormC0(long double value) {
  return ExtToStr(value, 0);
}

std::string FormI(std::int64_t value) {
  return std::to_string(value);
}

std::string FormV(std::int32_t setting) {
  // Widened first: the product must not overflow for any stored value.
  return FormI(static_cast<std::int64_t>(setting) * 60 / 100);
}

void SendPageHeader(HpglLines& hpgl) {
  hpgl.push_back("BJ5;");
  hpgl.push_back("");
}

void EmitPen(HpglLines& hpgl, const ExtendedPoint& pnt, ExtendedPoint& current, bool pendown) {
  std::string line = "PAPU";
  AppendC4Pair(line, pnt.x, pnt.y);
  if (pendown) line += "PDPR";
  hpgl.push_back(std::move(line));
  current = pnt;
}

void EmitXYParams(HpglLines& hpgl, const ExtendedPoint& pnt, ExtendedPoint& current, bool relative) {
  if (hpgl.empty()) hpgl.emplace_back();
  std::string& line = hpgl.back();
  if (relative) {
    AppendC4Pair(line, pnt.x - current.x, pnt.y - current.y);
    line += ' ';
  } else {
    line += "PA";
    AppendC4Pair(line, pnt.x, pnt.y);
    line += ';';
  }
  current = pnt;
}

void EmitUnroll(HpglLines& hpgl, const CutterSettings& dev, long double width) {
  if (dev.dmUnrollCount == 0) return;
  if (dev.dmUnrollCount > kMaxUnrollCount) {
    throw std::length_error("unroll count " + FormI(dev.dmUnrollCount) + " is more than " +
                            FormI(kMaxUnrollCount));
  }
  const bool speeds = dev.HasFlag(DMF_SENDSPEED);
  const std::string w = FormC0(width);
  if (speeds) hpgl.push_back("UV" + FormV(UnrollSpeed(dev)) + ";");
  hpgl.push_back("PAPU 0,1 0,0 " + w + ",0 " + w + ",1 " + w + ",0");
  if (speeds) hpgl.push_back("UV" + FormV(dev.dmUpVel) + ";");
  for (std::int32_t i = 1; i < dev.dmUnrollCount; ++i) hpgl.push_back("PAPU 0,0 " + w + ",0");
  hpgl.push_back("PAPU0,0;");
}

void EmitFindOrigin(HpglLines& hpgl, const CutterSettings& dev, long double width, long double height) {
  switch (dev.dmFindOrigin) {
    case FoOrigin:
      hpgl.push_back("fo;");
      break;
    case FoOriginskew:
      hpgl.push_back("fo0," + FormC0(height));
      break;
    case FoOriginskewscale:
      hpgl.push_back("fo" + FormC0(width) + "," + FormC0(height));
      break;
    case FoOriginscale:
      hpgl.push_back("fo" + FormC0(width) + ",0;");
      break;
    case FoEdgeoffset:
      hpgl.push_back("fe" + FormI(dev.dmEdgeOffset));
      break;
    case FoNone:
    default:  // an unknown method from a damaged record sends nothing
      break;
  }
}

void EmitForces(HpglLines& hpgl, const CutterSettings& dev) {
  for (int tool = 1; tool <= kToolCount; ++tool) {
    hpgl.push_back("FS" + FormI(dev.dmForce[tool - 1]) + "," + FormI(tool) + (tool == kToolCount ? ";" : ""));
  }
}

void EmitSpeeds(HpglLines& hpgl, const CutterSettings& dev) {
  hpgl.push_back("UV" + FormV(dev.dmUpVel));
  for (int tool = 1; tool <= kToolCount; ++tool) {
    hpgl.push_back("VS" + FormV(dev.dmVelocity[tool - 1]) + "," + FormI(tool) +
                   (tool == kToolCount ? ";" : ""));
  }
}

// The pen-down line through points, already in job coordinates.
static std::string PointsLine(const std::vector<ExtendedPoint>& points) {
  std::string line;
  if (points.empty()) return line;
  // EmitPen with pen down, then EmitXYParams for every further point.
  line.reserve(8 + points.size() * kBytesPerStep);
  line += "PAPU";
  AppendC4Pair(line, points.front().x, points.front().y);
  line += "PDPR";
  for (std::size_t k = 1; k < points.size(); ++k) {
    const ExtendedPoint& p = points[k];
    if (k + 1 < points.size()) {
      AppendC4Pair(line, p.x - points[k - 1].x, p.y - points[k - 1].y);
      line += ' ';
    } else {
      line += "PA";
      AppendC4Pair(line, p.x, p.y);
      line += ';';
    }
  }
  return line;
}

std::string PolygonLine(const CutPath& polygon, const ExtendedPoint& offset, std::int32_t overcut,
                        DragKnifeCompensator* knife, bool compact) {
  std::vector<ExtendedPoint> points = CutPoints(polygon, offset, overcut);
  if (knife && !points.empty()) points = knife->Compensate(points);
  return compact ? CompactPointsLine(points) : PointsLine(points);
}

void EmitPolygonPoints(HpglLines& hpgl, const CutPath& polygon, const ExtendedPoint& offset,
                       std::int32_t overcut, DragKnifeCompensator* knife, bool compact) {
  std::string line = PolygonLine(polygon, offset, overcut, knife, compact);
  if (!line.empty()) hpgl.push_back(std::move(line));
}

void EmitCuttingPasses(HpglLines& hpgl, const CutPaths& polygons, const JobBox& box,
                       const CutterSettings& dev, const CuttingOptions& options) {
  if (dev.dmStepCount > kMaxStepCount) {
    throw std::length_error("copies per row " + FormI(dev.dmStepCount) + " is more than " +
                            FormI(kMaxStepCount));
  }
  const bool rubber = dev.HasFlag(DMF_RUBBER);
  const bool multipen = dev.HasFlag(DMF_MULTIPEN);
  const bool upEqualDown = dev.HasFlag(DMF_UPEQUALDOWN);
  const bool skipViolet = dev.HasFlag(DMF_SORTDISTNOCOLOR);
  const int copies = CopiesPerRow(dev);
  std::optional<DragKnifeCompensator> knife;
  if (options.bladeOffset > 0) knife.emplace(options.bladeOffset, options.bladeCornerAngle);
  const bool compact = options.compactCoordinates;

  std::vector<int> passes{1};
  if (rubber) {
    hpgl.push_back("SP1;");
    passes = {2, 1};
  }
  for (int pass : passes) {
    if (rubber) {
      hpgl.push_back("SP" + FormI(pass));
      if (upEqualDown) hpgl.push_back("UV" + FormV(dev.dmVelocity[pass - 1]));
    }
    int currentColor = -1;  // no tool selected yet in this pass
    for (int copy = 0; copy < copies; ++copy) {
      const ExtendedPoint offset = CopyOffset(box, dev, copy);
      // The paths' lines are independent: both cores write them, each into
      // the path's own slot, and they are taken in list order below.
      std::vector<std::string> lines(polygons.size());
      if (!knife)
        ForEachHalf(polygons.size(), [&](std::size_t first, std::size_t last) {
          for (std::size_t i = first; i < last; ++i) {
            const int color = polygons[i]->color;
            if (color >= kToolCount || (skipViolet && color == 7)) continue;
            lines[i] = PolygonLine(*polygons[i], offset, dev.dmOvercut, nullptr, compact);
          }
        });
      for (std::size_t i = 0; i < polygons.size(); ++i) {
        const int color = polygons[i]->color;
        if (color >= kToolCount) continue;  // pen 8 (orange) has no tool
        if (multipen && color != currentColor) {
          currentColor = color;
          hpgl.push_back("sp" + FormI(color + 1) + ";");
          if (upEqualDown) hpgl.push_back("UV" + FormV(dev.dmVelocity[color]));
        }
        if (skipViolet && color == 7) continue;
        if (knife) {
          // The knife's direction carries over from one cut to the next, so
          // compensated lines are written in order, one after the other.
          EmitPolygonPoints(hpgl, *polygons[i], offset, dev.dmOvercut, &*knife, compact);
        } else if (!lines[i].empty()) {
          hpgl.push_back(std::move(lines[i]));
        }
      }
    }
  }
}

void EmitEndMove(HpglLines& hpgl, const CutterSettings& dev, long double width, bool compact) {
  if (dev.HasFlag(DMF_ENDORIGIN)) {
    hpgl.push_back("PAPU0,0");
    return;
  }
  ExtendedPoint current{};
  EmitPen(hpgl, {compact ? CompactCoordinate(width) : width, 0}, current, false);
}

void TerminateLastLine(HpglLines& hpgl) {
  if (hpgl.empty()) hpgl.emplace_back();
  hpgl.back() += ";";
}

bool SendPageTrailer(HpglLines& hpgl, const CutterSettings& dev) {
  if (!dev.HasFlag(DMF_ENDORIGIN)) {
    if (dev.dmJobSpace < kJobspaceAuto) {
      hpgl.push_back("PRPU" + FormI(dev.dmJobSpace) + ",0;");
    } else {
      hpgl.push_back("PUFA    ,0;");
    }
    hpgl.push_back("PG0;");
  }
  if (dev.dmCopies > 1) hpgl.push_back("ej" + FormI(FurtherCopiesCount(dev)) + ";");
  return true;
}

std::string JoinCommandText(const HpglLines& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}
