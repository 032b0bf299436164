// Throughput of the network link: a 1 MB command stream to the cutter
// simulator over loopback, in blocks of 4012 bytes, each waiting for its ACK.
// The simulator is the one built beside this program (or ORVEX_SIM_PATH).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "comm/lan/network_link.h"
#include "comm/serial/serial.h"
#include "settings/platform.h"
#include "tests/comm/sim_process.h"

namespace {

std::string SimulatorPath() {
  if (const char* env = std::getenv("ORVEX_SIM_PATH")) return env;
  const std::filesystem::path self = RunningProgramPath();
  return (self.parent_path().parent_path() / "tools" / "orvex-cutter-sim" / "orvex-cutter-sim").string();
}

void BM_LanSend1MB(benchmark::State& state) {
  SimProcess sim({"--port", "0", "--no-udp"}, SimulatorPath());
  if (!sim.WaitListening()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const std::string job(1 << 20, 'P');
  for (auto _ : state) {
    NetworkLink link;
    link.SetHost("127.0.0.1");
    link.SetPort(static_cast<std::uint16_t>(sim.TcpPort()));
    if (!link.Connect().IsOk()) {
      state.SkipWithError("cannot connect to the simulator");
      return;
    }
    const bool ok = link.PostIt(job).IsOk() && link.WaitIdle(std::chrono::seconds(60)).IsOk();
    link.Disconnect();
    if (!ok) {
      state.SkipWithError("the job was not delivered");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(job.size()));
}
BENCHMARK(BM_LanSend1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
