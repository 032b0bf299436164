// Flattening a path of 1,000,000 cubic Bézier curves. The artwork is 4000
// units square (tolerance 10 at flatness 0.25) and each curve spans about 40
// units, so every curve becomes 4 line segments.

#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/path_data.h"

namespace {

constexpr int kCurves = 1'000'000;

ExtendedPathData CurvePath() {
  ExtendedPathData path;
  path.MoveTo({0, 0}, 0xFF000000);
  for (int i = 0; i < kCurves; ++i) {
    const long double x = (i % 100) * 40.0L, y = (i / 100 % 100) * 40.0L;
    if (i % 100 == 0) path.MoveTo({x, y}, 0xFF000000);
    path.CurveTo({x + 10, y + 20}, {x + 30, y - 20}, {x + 40, y}, 0xFF0000FF);
  }
  return path;
}

void BM_Flatten(benchmark::State& state) {
  const ExtendedPathData original = CurvePath();
  std::size_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto path = std::make_unique<ExtendedPathData>(original);
    state.ResumeTiming();
    path->Flatten(0.25f);
    points = path->Count();
    benchmark::DoNotOptimize(points);
    state.PauseTiming();
    path.reset();  // freed outside the timed part
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
  state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(BM_Flatten)->Unit(benchmark::kMillisecond);

}  // namespace
