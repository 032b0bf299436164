// How long the serial pacing takes to deliver a 100 KB cut job to a cutter
// that takes bytes as fast as they come (a pseudo-terminal that drains).
// The argument is the port's read time-out in milliseconds: 3000 is what the
// cut pipeline sets, the shorter one shows the cost of the engine itself.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "comm/serial/serial.h"
#include "geometry/utils.h"
#include "tests/comm/pty_cutter.h"

namespace {

std::string Job(std::size_t n) {
  std::string job;
  for (std::size_t i = 0; job.size() < n; ++i)
    job += "PD" + std::to_string(i % 9973) + "," + std::to_string(i) + ";";
  job.resize(n);
  return job;
}

void BM_SerialPacing100KB(benchmark::State& state) {
  const std::string job = Job(100 * 1024);
  const std::chrono::milliseconds timeout(state.range(0));
  PtyCutter cutter;
  Serial port(cutter.SlavePath(), 38400, ParityNone, 8, StopBits1, 20000, ThAuto, true, "");
  if (!port.OpenOk()) {
    state.SkipWithError(port.OpenError().c_str());
    return;
  }
  port.SetReadTimeout(timeout);
  for (auto _ : state) {
    const Result result = port.SendMessage(job, TransferKind::Job);
    if (!result.IsOk()) {
      state.SkipWithError(result.message.c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
  state.counters["chunks"] = static_cast<double>((job.size() + 3999) / 4000);
}

BENCHMARK(BM_SerialPacing100KB)->Arg(3000)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
