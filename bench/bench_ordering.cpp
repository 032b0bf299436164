// The ordering stage on generated jobs of many closed outlines, as a large
// sign or a sheet of small lettering produces them: loop direction plus each
// of the greedy sort methods, which dominate the stage's cost.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "cutjob/ordering.h"
#include "settings/app_settings.h"

namespace {

// count closed outlines of 8 to 24 vertices, radius 20 to 300 units, at
// about 4 outlines per square inch, in one of two layouts:
//   scattered: anywhere on a square sheet, listed in random order;
//   rows:      side by side in rows like lettering, listed in drawing order.
// With multiple pens the outlines carry pens 0 to 2, otherwise all pen 1 (as
// the builder tags them in single-pen mode).
CutPaths Outlines(int count, bool rows, bool multipen) {
  std::mt19937 rng(20240611);
  const long double side = std::sqrt(static_cast<long double>(count) / 4) * 1016;
  const int perRow = static_cast<int>(std::sqrt(static_cast<double>(count)));
  const long double pitch = side / perRow;
  std::uniform_real_distribution<double> pos(0, static_cast<double>(side)), radius(20, 300), jitter(-50, 50);
  std::uniform_int_distribution<int> vertices(8, 24), colour(0, 2);
  CutPaths polygons;
  polygons.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto p = std::make_unique<CutPath>();
    p->name = "poly" + std::to_string(i);
    p->closed = true;
    const int pen = colour(rng);
    p->color = static_cast<std::uint8_t>(multipen ? pen : 1);
    long double cx = pos(rng), cy = pos(rng);
    if (rows) {
      cx = pitch * (i % perRow) + jitter(rng);
      cy = pitch * (i / perRow) + jitter(rng);
    }
    const long double r = radius(rng);
    const int n = vertices(rng);
    for (int k = 0; k < n; ++k) {
      const long double a = 2 * M_PI * k / n;
      p->points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    p->points.push_back(p->points.front());
    polygons.push_back(std::move(p));
  }
  return polygons;
}

CutPaths Copy(const CutPaths& polygons) {
  CutPaths copy;
  copy.reserve(polygons.size());
  for (const auto& p : polygons) copy.push_back(std::make_unique<CutPath>(*p));
  return copy;
}

void RunOrdering(benchmark::State& state, std::int32_t flags, bool copyFirst = false) {
  CutPaths job = Outlines(static_cast<int>(state.range(0)), state.range(1) != 0, (flags & DMF_MULTIPEN) != 0);
  if (copyFirst) job.push_back(std::make_unique<CutPath>(*job.front()));
  CutterSettings dev{};
  dev.Flags = flags | DMF_LOOPCCW;
  const JobBox box{0, 0, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    CutPaths polygons = Copy(job);
    state.ResumeTiming();
    SetLoopDirection(polygons, dev);
    OrderPolygons(polygons, box, dev);
    benchmark::DoNotOptimize(polygons.data());
    state.PauseTiming();
    polygons.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(state.range(1) != 0 ? "rows" : "scattered");
}

void BM_OrderDistance(benchmark::State& state) {
  RunOrdering(state, DMF_SORTDISTANCE);
}
void BM_OrderDistanceMultiPen(benchmark::State& state) {
  RunOrdering(state, DMF_SORTDISTANCE | DMF_MULTIPEN);
}
void BM_OrderDistanceNoColor(benchmark::State& state) {
  RunOrdering(state, DMF_SORTDISTNOCOLOR);
}
void BM_OrderClosestPoint(benchmark::State& state) {
  RunOrdering(state, DMF_SORTCLOSEST);
}
// A copy of the first outline at the end: the two are exactly equally near
// once the cut reaches them, which the ordering can only settle by scanning
// the whole list at every position.
void BM_OrderClosestPointWithACopy(benchmark::State& state) {
  RunOrdering(state, DMF_SORTCLOSEST, true);
}

}  // namespace

// {outline count, layout: 0 scattered, 1 rows}
void OrderingCases(benchmark::internal::Benchmark* b) {
  for (int count : {10000, 50000})
    for (int rows : {0, 1}) b->Args({count, rows});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OrderDistance)->Apply(OrderingCases);
BENCHMARK(BM_OrderDistanceMultiPen)->Apply(OrderingCases);
BENCHMARK(BM_OrderDistanceNoColor)->Apply(OrderingCases);
BENCHMARK(BM_OrderClosestPoint)->Apply(OrderingCases);
BENCHMARK(BM_OrderClosestPointWithACopy)->Apply(OrderingCases);
