// The polygon stages of a cut on a large sign job: 10,000 closed glyph-like
// outlines of about 11.4 Bézier segments each (114,000 curves), fed to the
// cut-job builder the way the placement pass does (each curve its own piece,
// followed by a move to its end), flattened, accumulated into polygons,
// reassembled and joined with the default settings.
//
// The scrambled-pieces benchmark shows how joining scales when nothing is
// glued by reassembly: every glyph arrives as open pieces in random order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "cutjob/cleanup_stage.h"
#include "cutjob/cut_job_builder.h"
#include "cutjob/pipeline.h"
#include "settings/app_settings.h"

namespace {

constexpr int kGlyphs = 10000;
constexpr int kGlyphsPerRow = 500;
constexpr long double kPitchX = 600, kPitchY = 800;  // plotter units between glyph origins
constexpr std::uint32_t kBlack = 0xFF000000u;

// One curve: start, two controls, end.
struct Curve {
  ExtendedPoint p[4];
};
using Glyph = std::vector<Curve>;

// A wobbly closed outline around (cx, cy) of `segments` curves whose last
// curve ends exactly where the first starts.
Glyph MakeGlyph(long double cx, long double cy, int segments, std::mt19937& rng) {
  std::uniform_real_distribution<double> wobble(0.8, 1.2);
  std::vector<ExtendedPoint> anchors;
  for (int k = 0; k < segments; ++k) {
    const long double a = 2 * std::numbers::pi_v<long double> * k / segments;
    const long double r = 220 * static_cast<long double>(wobble(rng));
    anchors.push_back({cx + r * std::cos(a), cy + 1.3L * r * std::sin(a)});
  }
  Glyph glyph;
  for (int k = 0; k < segments; ++k) {
    const ExtendedPoint& s = anchors[static_cast<std::size_t>(k)];
    const ExtendedPoint& e = anchors[static_cast<std::size_t>((k + 1) % segments)];
    // Controls pushed outwards from the chord, so every curve bulges.
    const long double nx = (s.x + e.x) / 2 - cx, ny = (s.y + e.y) / 2 - cy;
    glyph.push_back({{s,
                      {s.x + (e.x - s.x) / 3 + 0.3L * nx, s.y + (e.y - s.y) / 3 + 0.3L * ny},
                      {s.x + 2 * (e.x - s.x) / 3 + 0.3L * nx, s.y + 2 * (e.y - s.y) / 3 + 0.3L * ny},
                      e}});
  }
  return glyph;
}

const std::vector<Glyph>& SignJob() {
  static const std::vector<Glyph> job = [] {
    std::mt19937 rng(7);
    std::vector<Glyph> glyphs;
    for (int g = 0; g < kGlyphs; ++g) {
      const int segments = 11 + (g % 5 < 2 ? 1 : 0);  // 11.4 on average
      glyphs.push_back(
          MakeGlyph(300 + kPitchX * (g % kGlyphsPerRow), 400 + kPitchY * (g / kGlyphsPerRow), segments, rng));
    }
    return glyphs;
  }();
  return job;
}

AppSettings& DefaultSettings() {
  static AppSettings settings = [] {
    AppSettings s("");
    s.DefaultProperties();
    return s;
  }();
  return settings;
}

// The drawing calls of the placement pass for the whole job.
void DrawJob(CutJobBuilder& builder) {
  for (const Glyph& glyph : SignJob()) {
    builder.MoveTo(glyph.front().p[0].x, glyph.front().p[0].y, kBlack);
    for (const Curve& c : glyph) {
      builder.PolyBezier({c.p[0], c.p[1], c.p[2], c.p[3]}, kBlack);
      builder.MoveTo(c.p[3].x, c.p[3].y, kBlack);
    }
  }
}

CutPaths Copy(const CutPaths& polygons) {
  CutPaths copy;
  copy.reserve(polygons.size());
  for (const auto& p : polygons) copy.push_back(std::make_unique<CutPath>(*p));
  return copy;
}

std::size_t PointCount(const CutPaths& polygons) {
  std::size_t n = 0;
  for (const auto& p : polygons) n += p->points.size();
  return n;
}

void BM_DrawFlattenAccumulate(benchmark::State& state) {
  for (auto _ : state) {
    CutJobBuilder builder;
    builder.settings = DefaultSettings().userDevMode;
    DrawJob(builder);
    builder.PathToPolygons();
    benchmark::DoNotOptimize(builder.polygons.data());
    state.counters["polygons"] = static_cast<double>(builder.polygons.size());
    state.counters["points"] = static_cast<double>(PointCount(builder.polygons));
  }
}

// The builder's polygons after accumulation, made once.
const CutPaths& AccumulatedJob() {
  static const CutPaths polygons = [] {
    CutJobBuilder builder;
    builder.settings = DefaultSettings().userDevMode;
    DrawJob(builder);
    builder.PathToPolygons();
    return std::move(builder.polygons);
  }();
  return polygons;
}

void BM_Reassemble(benchmark::State& state) {
  const CutterSettings& dev = DefaultSettings().userDevMode;
  for (auto _ : state) {
    state.PauseTiming();
    CutPaths polygons = Copy(AccumulatedJob());
    state.ResumeTiming();
    Reassemble(polygons, dev);
    state.counters["polygons"] = static_cast<double>(polygons.size());
  }
}

void BM_CombineAfterReassemble(benchmark::State& state) {
  const CutterSettings& dev = DefaultSettings().userDevMode;
  CutPaths reassembled = Copy(AccumulatedJob());
  Reassemble(reassembled, dev);
  for (auto _ : state) {
    state.PauseTiming();
    CutPaths polygons = Copy(reassembled);
    state.ResumeTiming();
    CleanUpAndJoin(polygons, dev);
    state.counters["polygons"] = static_cast<double>(polygons.size());
  }
}

void BM_AllPolygonStages(benchmark::State& state) {
  const CutterSettings& dev = DefaultSettings().userDevMode;
  for (auto _ : state) {
    CutJobBuilder builder;
    builder.settings = DefaultSettings().userDevMode;
    DrawJob(builder);
    builder.PathToPolygons();
    Reassemble(builder.polygons, dev);
    CleanUpAndJoin(builder.polygons, dev);
    state.counters["polygons"] = static_cast<double>(builder.polygons.size());
  }
}

// Glyph outlines (as straight-edged open pieces of 2 to 4 vertices) in random
// order and direction: reassembly glues almost nothing, joining does it all.
void BM_JoinScrambledPieces(benchmark::State& state) {
  const auto pieces = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(11);
  CutPaths source;
  for (std::size_t g = 0; source.size() < pieces; ++g) {
    const Glyph glyph = MakeGlyph(300 + kPitchX * static_cast<long double>(g % kGlyphsPerRow),
                                  400 + kPitchY * static_cast<long double>(g / kGlyphsPerRow), 12, rng);
    for (std::size_t k = 0; k < glyph.size() && source.size() < pieces; k += 2) {
      auto piece = std::make_unique<CutPath>();
      piece->color = 1;
      piece->points = {glyph[k].p[0], glyph[k].p[3], glyph[k + 1].p[3]};
      if (rng() % 2) std::reverse(piece->points.begin(), piece->points.end());
      source.push_back(std::move(piece));
    }
  }
  std::shuffle(source.begin(), source.end(), rng);
  const CutterSettings& dev = DefaultSettings().userDevMode;
  for (auto _ : state) {
    state.PauseTiming();
    CutPaths polygons = Copy(source);
    state.ResumeTiming();
    CleanUpAndJoin(polygons, dev);
    state.counters["polygons"] = static_cast<double>(polygons.size());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_DrawFlattenAccumulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reassemble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombineAfterReassemble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPolygonStages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinScrambledPieces)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
