// Writes vertex files as the drawing program's export script would.
//
//   orvex-vertex-sample OUTPUT            the sample sign: a red frame of straight
//       lines, a CMYK-black ring of four Bézier quarter circles and a red swash
//       of a line and a curve, on a page of 4 x 2 inches (288 x 144 points)
//   orvex-vertex-sample --glyphs N OUTPUT  N closed glyph-like outlines of 11 or
//       12 cubic curves (11.4 on average, about 14 mm of curve each), in rows
//       like lettering on a sign; N from 1 to 100,000
//   orvex-vertex-sample --spiral N OUTPUT  one open spiral of N cubic curves,
//       N from 1 to 1,000,000
//   orvex-vertex-sample --dots N OUTPUT    N small closed circles of four cubic
//       curves each, scattered at random over a square sheet (16 per square
//       inch) and listed in no spatial order; N from 1 to 250,000
//   --svg                                 any of these as an SVG drawing instead
// The generated jobs measure how fast and lean a cut of a large sign is.
//
// Coordinates are points (1/72 inch), y upwards.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "job/vertex_record.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000FF;  // red in the lowest byte
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr double kPi = 3.14159265358979323846;
// The generated jobs are sized in the cutter's plotter units (1/1016 inch).
constexpr double kPointsPerPlotterUnit = 72.0 / 1016.0;

class SampleWriter {
 public:
  explicit SampleWriter(std::uint32_t color) : color_(color) {}

  // Records of a CMYK colour carry its bytes and the flag; the colour word stays black.
  void UseCmyk(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    c_ = c, m_ = m, y_ = y, k_ = k;
    iscymk_ = 1;
  }

  void MoveTo(double x, double y) {
    vnum_ = 0;
    last_ = {x, y};
    Add(last_, last_, last_);
  }
  void LineTo(double x, double y) { CurveTo(last_.x, last_.y, x, y, x, y); }
  // Controls in drawing order: the one leaving the last anchor, then the one arriving at (x, y).
  void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    ++vnum_;
    const ExtendedPoint from = last_;
    last_ = {x, y};
    Add(ExtendedPoint{c2x, c2y}, ExtendedPoint{c1x, c1y}, from);
  }

  std::vector<VertexRecord> records;

 private:
  void Add(const ExtendedPoint& left, const ExtendedPoint& right, const ExtendedPoint& prev) {
    VertexRecord r;
    r.anch = last_;
    r.left = left;
    r.right = right;
    r.prev = prev;
    r.vnum = vnum_;
    r.color = color_;
    r.c = c_, r.m = m_, r.y = y_, r.k = k_;
    r.iscymk = iscymk_;
    records.push_back(r);
  }

  std::uint32_t color_;
  std::uint8_t c_ = 0, m_ = 0, y_ = 0, k_ = 0;
  std::int32_t iscymk_ = 0;
  std::int32_t vnum_ = 0;
  ExtendedPoint last_{};
};

std::vector<VertexRecord> SignJob() {
  std::vector<VertexRecord> all;

  SampleWriter frame(kRed);
  frame.MoveTo(0, 0);
  frame.LineTo(288, 0);
  frame.LineTo(288, 144);
  frame.LineTo(0, 144);
  frame.LineTo(0, 0);
  all.insert(all.end(), frame.records.begin(), frame.records.end());

  // A circle of radius 48 around (72, 72); kappa places the controls.
  constexpr double kR = 48, kCx = 72, kCy = 72, kHandle = 0.5522847498 * kR;
  SampleWriter ring(0xFF000000);
  ring.UseCmyk(0, 0, 0, 100);
  ring.MoveTo(kCx + kR, kCy);
  ring.CurveTo(kCx + kR, kCy + kHandle, kCx + kHandle, kCy + kR, kCx, kCy + kR);
  ring.CurveTo(kCx - kHandle, kCy + kR, kCx - kR, kCy + kHandle, kCx - kR, kCy);
  ring.CurveTo(kCx - kR, kCy - kHandle, kCx - kHandle, kCy - kR, kCx, kCy - kR);
  ring.CurveTo(kCx + kHandle, kCy - kR, kCx + kR, kCy - kHandle, kCx + kR, kCy);
  all.insert(all.end(), ring.records.begin(), ring.records.end());

  SampleWriter swash(kRed);
  swash.MoveTo(144, 40);
  swash.LineTo(168, 40);
  swash.CurveTo(216, 40, 216, 104, 264, 104);
  all.insert(all.end(), swash.records.begin(), swash.records.end());
  return all;
}

struct Point {
  double x, y;
};

// One closed outline of `segments` cubic curves around (cx, cy): a wobbly
// ellipse with smooth (Catmull-Rom) tangents, ending exactly at its start.
void AddGlyph(SampleWriter& w, double cx, double cy, double r, int segments, double phase) {
  std::vector<Point> anchors(static_cast<std::size_t>(segments));
  for (int k = 0; k < segments; ++k) {
    const double a = 2 * kPi * k / segments;
    const double rk = r * (1 + 0.25 * std::sin(3 * a + phase));
    anchors[static_cast<std::size_t>(k)] = {cx + rk * std::cos(a), cy + 0.8 * rk * std::sin(a)};
  }
  const auto at = [&](int k) { return anchors[static_cast<std::size_t>(k % segments)]; };
  w.MoveTo(at(0).x, at(0).y);
  for (int k = 0; k < segments; ++k) {
    const Point prev = at(k + segments - 1), p0 = at(k), p1 = at(k + 1), next = at(k + 2);
    w.CurveTo(p0.x + (p1.x - prev.x) / 6, p0.y + (p1.y - prev.y) / 6, p1.x - (next.x - p0.x) / 6,
              p1.y - (next.y - p0.y) / 6, p1.x, p1.y);
  }
}

// Rows of lettering, top row first: twice as many glyphs per row as rows,
// 220 plotter units apart, each about 91 units in radius.
std::vector<VertexRecord> GlyphJob(int glyphs) {
  constexpr double kPitch = 220 * kPointsPerPlotterUnit, kRadius = 91 * kPointsPerPlotterUnit;
  std::mt19937 rng(20240611);  // fixed: every run writes the same job
  std::uniform_real_distribution<double> phase(0, 6.28), size(0.9, 1.1);
  const int columns = static_cast<int>(std::ceil(std::sqrt(2.0 * glyphs)));
  const int rows = (glyphs + columns - 1) / columns;
  SampleWriter w(kBlack);
  w.records.reserve(static_cast<std::size_t>(glyphs) * 13);
  for (int i = 0; i < glyphs; ++i) {
    const int segments = i % 5 < 2 ? 12 : 11;
    const double cx = kPitch * (0.5 + i % columns), cy = kPitch * (rows - 0.5 - i / columns);
    AddGlyph(w, cx, cy, kRadius * size(rng), segments, phase(rng));
  }
  return w.records;
}

// One open Archimedean spiral of `segments` curves, 1,000 per turn, growing
// from a radius of 1,000 to 21,000 plotter units: every curve stays well above
// the length under which reassembly would take a piece for a closed loop.
std::vector<VertexRecord> SpiralJob(int segments) {
  constexpr double kPerTurn = 1000, kStep = 2 * kPi / kPerTurn;
  const double growth = 20000 / (2 * kPi * segments / kPerTurn);
  const auto at = [&](double theta) {
    const double r = (1000 + growth * theta) * kPointsPerPlotterUnit;
    return Point{r * std::cos(theta), r * std::sin(theta)};
  };
  SampleWriter w(kBlack);
  w.records.reserve(static_cast<std::size_t>(segments) + 1);
  w.MoveTo(at(0).x, at(0).y);
  for (int k = 0; k < segments; ++k) {
    const double t0 = k * kStep;
    const Point c1 = at(t0 + kStep / 3), c2 = at(t0 + 2 * kStep / 3), end = at(t0 + kStep);
    w.CurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
  }
  return w.records;
}

// The records as an SVG drawing: y turned downwards on a page from 0 to the
// job's largest x and y (points), each path one <path> in its colour.
void WriteSvg(const std::vector<VertexRecord>& records, std::ostream& out) {
  double width = 1, height = 1;
  for (const VertexRecord& r : records) {
    for (const ExtendedPoint* p : {&r.anch, &r.left, &r.right, &r.prev}) {
      width = std::max(width, static_cast<double>(p->x));
      height = std::max(height, static_cast<double>(p->y));
    }
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
      << width << "pt\" height=\"" << height << "pt\" viewBox=\"0 0 " << width << " " << height << "\">\n";
  char text[64];
  const auto point = [&](const ExtendedPoint& p) {
    std::snprintf(text, sizeof text, " %.4f %.4f", static_cast<double>(p.x),
                  height - static_cast<double>(p.y));
    return std::string(text);
  };
  bool open = false;
  for (const VertexRecord& r : records) {
    if (r.vnum == 0) {
      if (open) out << "\"/>\n";
      std::snprintf(text, sizeof text, "#%02X%02X%02X", r.color & 0xFF, (r.color >> 8) & 0xFF,
                    (r.color >> 16) & 0xFF);
      out << "<path fill=\"none\" stroke=\"" << text << "\" d=\"M" << point(r.anch);
      open = true;
    } else if (r.prev.x == r.right.x && r.prev.y == r.right.y && r.left.x == r.anch.x &&
               r.left.y == r.anch.y) {
      out << " L" << point(r.anch);
    } else {
      out << " C" << point(r.right) << point(r.left) << point(r.anch);
    }
  }
  if (open) out << "\"/>\n";
  out << "</svg>\n";
}

// Circles 20 to 60 plotter units in radius, at random places on a square sheet
// of 16 circles per square inch, drawn in the order they were placed: the
// ordering stage gets no help from the drawing order.
std::vector<VertexRecord> DotsJob(int dots) {
  const double side = std::sqrt(dots / 16.0) * 72;  // points
  std::mt19937 rng(20240612);                       // fixed: every run writes the same job
  std::uniform_real_distribution<double> place(0, side),
      radius(20 * kPointsPerPlotterUnit, 60 * kPointsPerPlotterUnit);
  SampleWriter w(kBlack);
  w.records.reserve(static_cast<std::size_t>(dots) * 5);
  for (int i = 0; i < dots; ++i) {
    const double cx = place(rng), cy = place(rng), r = radius(rng), k = 0.5522847498 * r;
    w.MoveTo(cx + r, cy);
    w.CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    w.CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    w.CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    w.CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  }
  return w.records;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "orvex-vertex-sample: writes the sample sign as a vertex file, or a large generated job for timing a "
      "cut."};
  app.set_version_flag("--version", std::string("orvex-vertex-sample ") + ORVEX_VERSION);
  int glyphs = 0;
  int spiral = 0;
  int dots = 0;
  std::string output;
  CLI::Option* glyphOption =
      app.add_option("--glyphs", glyphs, "N glyph-like outlines of cubic curves in rows")
          ->check(CLI::Range(1, 100000));
  app.add_option("--spiral", spiral, "one open spiral of N cubic curves")
      ->check(CLI::Range(1, 1000000))
      ->excludes(glyphOption);
  app.add_option("--dots", dots, "N small circles scattered over a sheet in no spatial order")
      ->check(CLI::Range(1, 250000))
      ->excludes(glyphOption)
      ->excludes("--spiral");
  bool svg = false;
  app.add_flag("--svg", svg, "write the job as an SVG drawing instead of a vertex file");
  app.add_option("OUTPUT", output, "the vertex file to write; - for standard output")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;  // help and version are no errors
  }

  const std::vector<VertexRecord> records = glyphs > 0   ? GlyphJob(glyphs)
                                            : spiral > 0 ? SpiralJob(spiral)
                                            : dots > 0   ? DotsJob(dots)
                                                         : SignJob();
  std::ofstream file;
  if (output != "-") file.open(output, std::ios::binary | std::ios::trunc);
  std::ostream& out = output == "-" ? std::cout : file;
  if (svg) {
    WriteSvg(records, out);
  } else {
    for (const VertexRecord& r : records) {
      const VertexRecordBytes bytes = EncodeVertexRecord(r);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  out.flush();
  if (output != "-") file.close();
  if (!out || (output != "-" && !file)) {
    std::cerr << "orvex-vertex-sample: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
