// orvex-cutter-sim: a stand-in cutter (see --help).

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pty_recorder.h"
#include "sim_options.h"
#include "sim_report.h"
#include "tcp_cutter.h"
#include "udp_responder.h"

namespace {

// Shared by the signal handler and the run loops, which end when it is set; it is atomic so the
// handler's store is seen by the other threads.
std::atomic<bool> stopRequested{false};

void OnSignal(int) {
  stopRequested.store(true);
}

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // With SIGPIPE ignored, a write to a peer that has gone away returns an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "orvex-cutter-sim: %s\n", message.c_str());
  return 1;
}

int RunSerial(const SimOptions& options, SimReport& report) {
  PtyRecorder recorder(options, report, stopRequested);
  std::string error;
  if (!recorder.Open(error)) return Fail(error);
  report.Line("listening serial " + recorder.DevicePath());
  recorder.Run();
  return 0;
}

int RunNetwork(const SimOptions& options, SimReport& report) {
  TcpCutter cutter(options, report, stopRequested);
  UdpResponder responder(options, report, stopRequested);
  std::string error;
  if (!cutter.Listen(error)) return Fail(error);
  if (options.udp && !responder.Open(error)) return Fail(error);

  std::string line = "listening tcp " + options.bind + ":" + std::to_string(cutter.Port());
  if (options.udp)
    line += " udp " + options.bind + ":" + std::to_string(responder.QueryPort()) + " reply " + options.bind +
            ":" + std::to_string(responder.ReplyPort());
  report.Line(line);

  std::thread udp;
  if (options.udp) udp = std::thread([&responder] { responder.Run(); });
  cutter.Run();
  // Once the TCP side returns, raising the flag ends the responder's loop so the thread can be
  // joined; the join must happen before responder goes out of scope, because the thread holds a
  // reference to it.
  stopRequested.store(true);
  if (udp.joinable()) udp.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  // Bad arguments exit with 2, which tells them apart from run-time failures, where Fail returns
  // 1.
  if (!ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "orvex-cutter-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kSimHelpText, stdout);
    return 0;
  }
  InstallSignals();
  // The report is created only after parsing, so --help and argument errors never create the
  // output file; "exit" is printed whatever code the run returns.
  SimReport report(options.output);
  if (!report.OutputOk()) return Fail("cannot write " + options.output);
  const int rc = options.serial ? RunSerial(options, report) : RunNetwork(options, report);
  report.Line("exit");
  return rc;
}
