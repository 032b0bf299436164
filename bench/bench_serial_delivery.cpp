// How long a cut takes to reach a slow serial cutter in each delivery mode.
// The cutter is the simulator on a pseudo-terminal: it takes 3,840 bytes/s
// (what 38,400 bit/s carries) out of a 16 KB buffer, and with flow control
// stops the line at 12 KB and restarts it at 4 KB. The program is the real
// command-line tool run as a process ("cut --port"), on the 2,000-glyph job
// of the sample generator (argument 0) or the sample sign (argument 1).
//
// Counters: bytes the cutter received, seconds the cut command ran (the
// build of the job included; "build_s" is that build alone, cut to a file),
// bytes lost (arrived after the cutter's XOFF had time to act, or beyond its
// full buffer) and the bytes still on their way when XOFF was sent.
//
// The default mode pauses 3 s after every 4000 bytes: on the glyph job it
// runs for minutes. Pick modes with --benchmark_filter, e.g.
//   bench_serial_delivery --benchmark_filter='xonxoff'

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/comm/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kConsumeRate = "3840";
constexpr const char* kBuffer = "16384";
constexpr const char* kMarks = "12288,4096";

struct Mode {
  const char* flow;  // SerialFlowControl
  bool compact;      // CompactCoordinates
};

const Mode kModes[] = {
    {"none", false},   {"none", true},    {"xonxoff", false},
    {"xonxoff", true}, {"rtscts", false}, {"rtscts", true},
};

// The job files, written once.
class JobSet {
 public:
  JobSet() {
    glyphs_ = dir_.File("glyphs2000.vtx");
    SimProcess sample({"--glyphs", "2000", glyphs_}, ORVEX_VERTEX_SAMPLE);
    sample.WaitExit(std::chrono::milliseconds(60000));
  }
  std::string Input(int job) const {
    return job == 0 ? glyphs_ : std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  std::string glyphs_;
};

const JobSet& Jobs() {
  static const JobSet jobs;
  return jobs;
}

double RunCut(const std::vector<std::string>& args, int& exitCode) {
  const auto start = Clock::now();
  SimProcess cli(args, ORVEX_CLI_PATH);
  exitCode = cli.WaitExit(std::chrono::milliseconds(3600 * 1000)).value_or(-1);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t Figure(const std::string& summary, const char* name) {
  std::smatch m;
  if (!std::regex_search(summary, m, std::regex(std::string(name) + " (\\d+)"))) return -1;
  return std::stoll(m[1]);
}

void BM_SerialDelivery(benchmark::State& state) {
  const int job = static_cast<int>(state.range(0));
  const Mode& mode = kModes[state.range(1)];
  const std::string ini = Jobs().File(std::string(mode.flow) + (mode.compact ? "-compact" : "") + ".ini");
  {
    std::ofstream out(ini);
    out << "[cutting]\nCompactCoordinates=" << (mode.compact ? 1 : 0) << "\nSerialFlowControl=" << mode.flow
        << "\n";
  }
  state.SetLabel(std::string(job == 0 ? "2000 glyphs " : "sample sign ") + mode.flow +
                 (mode.compact ? " compact" : ""));

  for (auto _ : state) {
    int code = 0;
    const double build = RunCut(
        {"cut", "--input", Jobs().Input(job), "--settings", ini, "--output", Jobs().File("job.txt")}, code);
    std::vector<std::string> sim{"--serial", "--consume-rate",   kConsumeRate, "--buffer",
                                 kBuffer,    "--exit-after-job", "--job-gap",  "4000"};
    if (std::string(mode.flow) != "none") {
      sim.push_back(std::string("--") + mode.flow);
      sim.push_back(kMarks);
    }
    SimProcess cutter(sim);
    if (!cutter.WaitListening()) {
      state.SkipWithError("the simulator did not start");
      return;
    }
    const double seconds = RunCut({"cut", "--input", Jobs().Input(job), "--settings", ini, "--port",
                                   cutter.SerialPath(), "--open-timeout", "10"},
                                  code);
    if (code != 0) {
      state.SkipWithError("the cut failed");
      return;
    }
    const auto summary = cutter.WaitForLine("serial summary", std::chrono::milliseconds(600000));
    if (!summary) {
      state.SkipWithError("the simulator gave no summary");
      return;
    }
    state.counters["bytes"] = static_cast<double>(Figure(*summary, "received"));
    state.counters["seconds"] = seconds;
    state.counters["build_s"] = build;
    state.counters["lost"] =
        static_cast<double>(Figure(*summary, ", after XOFF") + Figure(*summary, "overflow"));
    state.counters["in_flight"] = static_cast<double>(Figure(*summary, "in flight after XOFF"));
    state.counters["stops"] = static_cast<double>(Figure(*summary, "stops"));
  }
}

void Modes(benchmark::internal::Benchmark* b) {
  for (int job = 0; job < 2; ++job)
    for (int mode = 0; mode < static_cast<int>(std::size(kModes)); ++mode) b->Args({job, mode});
}

BENCHMARK(BM_SerialDelivery)->Apply(Modes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
