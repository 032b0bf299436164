// The SVG import on a large sign: 10,000 glyph-like outlines of cubic curves
// (about 114,000 curves), written by orvex-vertex-sample --glyphs 10000 --svg.
//   BM_ImportSvg        reading and importing the file into vertex records;
//   BM_ImportAndCutSvg  the whole `orvexprint cut --input FILE --output FILE`
//                       in-process: import, both passes, the cut pipeline and
//                       the command text written to a file.
//   BM_ImportSvgShapeLimit  a drawing of as many rectangles as the import takes
//                       (100,000): the largest import there is;
//   BM_RefuseSvgOfTooManyShapes  1.5 million rectangles (63 MB), refused.
// The counter peak_rss_MB is the process's largest resident size so far (the
// target is a cut under 2 s and 400 MB; any import or refusal under 500 MB
// and a few seconds).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/commands.h"
#include "job/svg/svg_import.h"
#include "settings/log.h"

namespace {

constexpr int kGlyphs = 10000;

// A folder with the generated drawing and a default settings file, made once.
struct SvgSign {
  SvgSign() {
    folder = std::filesystem::temp_directory_path() / ("orvex-bench-svg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    svg = (folder / "glyphs.svg").string();
    const std::string command = std::string("'") + ORVEX_VERTEX_SAMPLE + "' --glyphs " +
                                std::to_string(kGlyphs) + " --svg '" + svg + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot run " + command);
  }
  ~SvgSign() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  std::string svg;
};

SvgSign& Sign() {
  static SvgSign sign;
  return sign;
}

double PeakRssMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ImportSvg(benchmark::State& state) {
  const std::string& svg = Sign().svg;
  std::size_t records = 0;
  for (auto _ : state) {
    const SvgImport imported = ImportSvgFile(svg);
    records = imported.records.size();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_ImportSvg)->Unit(benchmark::kMillisecond);

void BM_ImportAndCutSvg(benchmark::State& state) {
  SvgSign& sign = Sign();
  LogOutput log(sign.folder.string(), "bench");
  LogScope logScope(log);
  const std::string settings = (sign.folder / "settings.ini").string();
  const std::string output = (sign.folder / "glyphs.hpgl").string();
  for (auto _ : state) {
    std::ostringstream out, err;
    if (RunCli({"cut", "--input", sign.svg, "--settings", settings, "--output", output}, out, err) != 0) {
      state.SkipWithError(("the cut failed: " + err.str()).c_str());
      break;
    }
  }
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_ImportAndCutSvg)->Unit(benchmark::kMillisecond);

// A drawing of `rects` unit squares in rows of 1,000, written once per size.
const std::string& RectanglesSvg(int rects) {
  static std::map<int, std::string> files;
  std::string& file = files[rects];
  if (file.empty()) {
    file = (Sign().folder / ("rects-" + std::to_string(rects) + ".svg")).string();
    std::ofstream out(file);
    out << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000mm" height="1000mm" viewBox="0 0 1000 1000">)";
    for (int i = 0; i < rects; ++i)
      out << "<rect x=\"" << i % 1000 << "\" y=\"" << (i / 1000) % 1000 << R"(" width="1" height="1"/>)";
    out << "</svg>";
  }
  return file;
}

void BM_ImportSvgShapeLimit(benchmark::State& state) {
  const std::string& svg = RectanglesSvg(static_cast<int>(SvgLimits{}.maxShapes));
  for (auto _ : state) benchmark::DoNotOptimize(ImportSvgFile(svg).records.size());
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_ImportSvgShapeLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RefuseSvgOfTooManyShapes(benchmark::State& state) {
  const std::string& svg = RectanglesSvg(1'500'000);
  for (auto _ : state) {
    try {
      ImportSvgFile(svg);
      state.SkipWithError("1.5 million rectangles were imported");
      break;
    } catch (const SvgImportError&) {
    }
  }
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_RefuseSvgOfTooManyShapes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
