// orvexprint with SVG input end to end: a cut of an SVG drawing traces the
// drawing's outline (compared with an independent sampling of its shapes),
// and a bad SVG fails with a clear message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/commands.h"
#include "job/vertex_record.h"
#include "settings/log.h"
#include "support/temp_dir.h"

namespace {

struct XY {
  double x, y;
};
using Polyline = std::vector<XY>;

// The pen-down polylines of the command text, in plotter units: PU and PD
// set the pen, PA and PR the absolute or relative mode, and the numbers
// after any of them are points moved to.
std::vector<Polyline> PenDownPaths(const std::string& text) {
  std::vector<Polyline> paths;
  bool down = false, relative = false;
  XY at{0, 0};
  std::string command;
  std::vector<double> numbers;
  const auto flush = [&] {
    if (command == "PU" || command == "PD") down = command == "PD";
    if (command == "PA" || command == "PR") relative = command == "PR";
    const bool moves = command == "PU" || command == "PD" || command == "PA" || command == "PR";
    for (std::size_t i = 0; moves && i + 1 < numbers.size(); i += 2) {
      const XY next =
          relative ? XY{at.x + numbers[i], at.y + numbers[i + 1]} : XY{numbers[i], numbers[i + 1]};
      if (down) {
        if (paths.empty() || paths.back().empty()) paths.push_back({at});
        paths.back().push_back(next);
      } else if (!paths.empty() && !paths.back().empty()) {
        paths.emplace_back();
      }
      at = next;
    }
    if (!down && !paths.empty() && !paths.back().empty()) paths.emplace_back();
    numbers.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (std::isupper(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
        std::isupper(static_cast<unsigned char>(text[i + 1]))) {
      flush();
      command = text.substr(i, 2);
      i += 2;
    } else if (text[i] == '-' || std::isdigit(static_cast<unsigned char>(text[i]))) {
      std::size_t used = 0;
      numbers.push_back(std::stod(text.substr(i, 32), &used));
      i += used;
    } else {
      i += 1;
    }
  }
  flush();
  std::erase_if(paths, [](const Polyline& p) { return p.size() < 2; });
  return paths;
}

double DistanceToPolylines(const XY& p, const std::vector<Polyline>& lines) {
  double best = INFINITY;
  for (const Polyline& line : lines)
    for (std::size_t i = 1; i < line.size(); ++i) {
      const XY a = line[i - 1], b = line[i];
      const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
      const double t =
          length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
      best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
  return best;
}

// Points every step along the polylines, corners included.
std::vector<XY> Walk(const std::vector<Polyline>& lines, double step) {
  std::vector<XY> points;
  for (const Polyline& line : lines)
    for (std::size_t i = 1; i < line.size(); ++i) {
      const int n = std::max(
          1, static_cast<int>(std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y) / step));
      for (int k = 0; k <= n; ++k)
        points.push_back({line[i - 1].x + (line[i].x - line[i - 1].x) * k / n,
                          line[i - 1].y + (line[i].y - line[i - 1].y) * k / n});
    }
  return points;
}

// Both sets moved so their lowest x and y are 0.
void MoveToOrigin(std::vector<Polyline>& lines) {
  double minX = INFINITY, minY = INFINITY;
  for (const Polyline& line : lines)
    for (const XY& p : line) minX = std::min(minX, p.x), minY = std::min(minY, p.y);
  for (Polyline& line : lines)
    for (XY& p : line) p = {p.x - minX, p.y - minY};
}

class CliSvg : public CliFixture {
 protected:
  std::string settings_ = dir_.File("settings.ini");
  std::string output_ = dir_.File("out.hpgl");
};

TEST_F(CliSvg, CutTracesTheOutlineOfTheDrawing) {
  // 4 in by 2 in, 100 user units to the inch: a circle of radius 0.5 in and
  // a shape of straight sides and one quadratic curve.
  const std::string art = dir_.File("art.svg");
  WriteWholeFile(art,
                 R"(<svg xmlns="http://www.w3.org/2000/svg" width="4in" height="2in" viewBox="0 0 400 200">)"
                 R"(<circle cx="100" cy="100" r="50" fill="none" stroke="black"/>)"
                 R"(<path d="M 200 50 L 350 50 L 350 150 Q 275 100 200 150 Z" fill="black"/></svg>)");
  // Origin lower right: the job is neither turned nor mirrored.
  WriteWholeFile(settings_, "[settings]\nOriginLocation=3\n");
  ASSERT_EQ(Run({"cut", "--input", art, "--settings", settings_, "--output", output_}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "Preview size (3,1) inches  (7.62,2.54) cm   10 segments\n");
  std::vector<Polyline> cut = PenDownPaths(ReadWholeFile(output_));

  // The same shapes sampled here, in plotter units (1016 to the inch) with y up.
  const auto plotter = [](double x, double y) { return XY{x * 10.16, (200 - y) * 10.16}; };
  std::vector<Polyline> drawn(2);
  for (int i = 0; i <= 720; ++i)
    drawn[0].push_back(plotter(100 + 50 * std::cos(i * M_PI / 360), 100 + 50 * std::sin(i * M_PI / 360)));
  for (const XY& p : {XY{200, 150}, XY{200, 50}, XY{350, 50}, XY{350, 150}})
    drawn[1].push_back(plotter(p.x, p.y));
  for (int i = 1; i <= 200; ++i) {
    const double t = i / 200.0, u = 1 - t;
    drawn[1].push_back(
        plotter(u * u * 350 + 2 * u * t * 275 + t * t * 200, u * u * 150 + 2 * u * t * 100 + t * t * 150));
  }
  MoveToOrigin(cut);
  MoveToOrigin(drawn);

  // Within the cut's flattening and short-vector tolerance (2 units = 0.05 mm) both ways.
  constexpr double kTolerance = 2;
  double worstCut = 0, worstDrawn = 0;
  for (const XY& p : Walk(cut, 5)) worstCut = std::max(worstCut, DistanceToPolylines(p, drawn));
  for (const XY& p : Walk(drawn, 5)) worstDrawn = std::max(worstDrawn, DistanceToPolylines(p, cut));
  EXPECT_LT(worstCut, kTolerance) << "the cut leaves the drawing's outline";
  EXPECT_LT(worstDrawn, kTolerance) << "part of the drawing's outline is not cut";
}

TEST_F(CliSvg, AnSvgOnStandardInputIsCutWithoutAPartialRecordWarning) {
  // 173 bytes: not a whole number of vertex records.
  std::istringstream in(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
      R"(<rect x="10" y="10" width="180" height="80" fill="none" stroke="black"/></svg>)");
  ASSERT_NE(in.str().size() % kVertexRecordSize, 0u);
  ASSERT_EQ(RunCli({"cut", "--input", "-", "--settings", settings_, "--output", output_}, in, out_, err_), 0)
      << err_.str();
  EXPECT_EQ(out_.str(), "Preview size (1.8,0.8) inches  (4.57,2.03) cm   5 segments\n");
  EXPECT_EQ(err_.str().find("warning"), std::string::npos) << err_.str();
}

TEST_F(CliSvg, BadSvgFailsWithAClearMessage) {
  const std::string art = dir_.File("art.svg");
  WriteWholeFile(art, "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n<g>\n</svg>\n");
  EXPECT_EQ(Run({"cut", "--input", art, "--settings", settings_, "--output", output_}), 1);
  EXPECT_NE(err_.str().find("SVG file \"" + art + "\": not well-formed XML at line 4"), std::string::npos)
      << err_.str();
  EXPECT_EQ(Run({"dump", "--input", art}), 1);
  EXPECT_NE(err_.str().find("not well-formed XML"), std::string::npos) << err_.str();
}

}  // namespace
