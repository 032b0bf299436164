// The whole cut pipeline with the default settings (combine, distance sort,
// counterclockwise loops), from the cut-job builder's drawing calls to the
// command text handed to an output port:
//   - sign jobs of 1,000 / 10,000 / 50,000 closed glyph-like outlines, each
//     11 or 12 cubic curves (11.4 on average, about 15 mm of cut per outline,
//     so 10,000 outlines are ~114,000 curves and ~150 m of cut);
//   - one open spiral of 100,000 cubic curves (about 170 m of cut).
// Every curve is drawn as the job processor draws it, with PolyBezier, so each
// curve arrives as its own piece and reassembly has to glue them.
//
// BM_CutJob times EndDoc as a whole; BM_CutJobStages runs the same stages one
// by one and reports each stage's share (milliseconds per run) as counters.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cutjob/cleanup_stage.h"
#include "cutjob/cut_job_builder.h"
#include "cutjob/layout.h"
#include "cutjob/ordering.h"
#include "cutjob/pipeline.h"
#include "settings/app_settings.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr long double kPi = 3.14159265358979323846264338327950288L;

using Curves = std::vector<std::vector<ExtendedPoint>>;  // PolyBezier arguments, in drawing order

// One closed outline of `segments` cubic curves around (cx, cy): a wobbly
// ellipse with smooth (Catmull-Rom) tangents, ending exactly at its start.
void AddGlyph(Curves& curves, long double cx, long double cy, long double r, int segments,
              long double phase) {
  std::vector<ExtendedPoint> anchors(segments);
  for (int k = 0; k < segments; ++k) {
    const long double a = 2 * kPi * k / segments;
    const long double rk = r * (1 + 0.25L * std::sin(3 * a + phase));
    anchors[k] = {cx + rk * std::cos(a), cy + 0.8L * rk * std::sin(a)};
  }
  for (int k = 0; k < segments; ++k) {
    const ExtendedPoint& prev = anchors[(k + segments - 1) % segments];
    const ExtendedPoint& p0 = anchors[k];
    const ExtendedPoint& p1 = anchors[(k + 1) % segments];
    const ExtendedPoint& next = anchors[(k + 2) % segments];
    curves.push_back({p0,
                      {p0.x + (p1.x - prev.x) / 6, p0.y + (p1.y - prev.y) / 6},
                      {p1.x - (next.x - p0.x) / 6, p1.y - (next.y - p0.y) / 6},
                      p1});
  }
}

// Rows of lettering: twice as many glyphs per row as rows, 220 units apart.
Curves SignJob(int glyphs) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> phase(0, 6.28), size(0.9, 1.1);
  const int columns = static_cast<int>(std::ceil(std::sqrt(2.0 * glyphs)));
  Curves curves;
  curves.reserve(static_cast<std::size_t>(glyphs) * 12);
  for (int i = 0; i < glyphs; ++i) {
    const int segments = i % 5 < 2 ? 12 : 11;
    AddGlyph(curves, 110 + 220.0L * (i % columns), 110 + 220.0L * (i / columns), 91 * size(rng), segments,
             phase(rng));
  }
  return curves;
}

// An open Archimedean spiral of `segments` curves, 1,000 per turn, from a
// radius of 1,000 to 21,000 units. (Curves much shorter than the 3-unit
// reassembly tolerance would make each piece look closed and stop the gluing.)
Curves Spiral(int segments) {
  const long double perTurn = 1000;
  const long double growth = 20000 / (2 * kPi * segments / perTurn);
  const auto at = [&](long double theta) {
    const long double r = 1000 + growth * theta;
    return ExtendedPoint{r * std::cos(theta), r * std::sin(theta)};
  };
  const long double step = 2 * kPi / perTurn;
  Curves curves;
  curves.reserve(segments);
  for (int k = 0; k < segments; ++k) {
    const long double t0 = k * step;
    curves.push_back({at(t0), at(t0 + step / 3), at(t0 + 2 * step / 3), at(t0 + step)});
  }
  return curves;
}

AppSettings& DefaultSettings() {
  static AppSettings settings("unused.ini", ScreenSize{1920, 1080});
  settings.DefaultProperties();
  return settings;
}

void Draw(CutJobBuilder& builder, const Curves& curves) {
  builder.BeginDoc();
  builder.pencolor = kBlack;
  for (const auto& c : curves) builder.PolyBezier(c, kBlack);
}

Curves JobFor(const benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  return state.range(0) == 0 ? SignJob(size) : Spiral(size);
}

void BM_CutJob(benchmark::State& state) {
  const Curves curves = JobFor(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    CutJobBuilder builder;
    builder.settings = DefaultSettings().userDevMode;
    Draw(builder, curves);
    bytes += builder.EndDoc().size();
  }
  state.counters["curves"] = static_cast<double>(curves.size());
  state.counters["text_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// The stages of EndDoc in the same order, each timed on its own (tiling is
// off with the default sort).
void BM_CutJobStages(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Curves curves = JobFor(state);
  const char* const names[] = {"draw", "flatten_polygons", "reassemble", "join", "layout", "loops", "order",
                               "text"};
  constexpr int kStages = 8;
  double totals[kStages] = {};
  std::size_t polygonsAfterJoin = 0;
  for (auto _ : state) {
    CutJobBuilder builder;
    builder.settings = DefaultSettings().userDevMode;
    CutterSettings& dev = builder.settings;
    int stage = 0;
    auto mark = Clock::now();
    const auto lap = [&] {
      const auto now = Clock::now();
      totals[stage++] += std::chrono::duration<double, std::milli>(now - mark).count();
      mark = now;
    };
    Draw(builder, curves);
    lap();
    builder.PathToPolygons();
    lap();
    Reassemble(builder.polygons, dev);
    lap();
    CleanUpAndJoin(builder.polygons, dev);
    polygonsAfterJoin = builder.polygons.size();
    lap();
    LayOutJob(builder, dev);
    lap();
    SetLoopDirection(builder.polygons, dev);
    lap();
    OrderPolygons(builder.polygons, builder.jobBox, dev);
    lap();
    EmitJobCommands(builder.hpgl, builder.polygons, builder.jobBox, dev);
    benchmark::DoNotOptimize(JoinCommandText(builder.hpgl));
    lap();
  }
  for (int s = 0; s < kStages; ++s) {
    state.counters[std::string(names[s]) + "_ms"] =
        benchmark::Counter(totals[s], benchmark::Counter::kAvgIterations);
  }
  state.counters["paths"] = static_cast<double>(polygonsAfterJoin);
}

// Arguments: {0 = sign job, 1 = spiral; outlines or curves}.
void Jobs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"spiral", "size"});
  b->Args({0, 1000})->Args({0, 10000})->Args({0, 50000})->Args({1, 100000});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CutJob)->Apply(Jobs);
BENCHMARK(BM_CutJobStages)->Apply(Jobs);

}  // namespace
