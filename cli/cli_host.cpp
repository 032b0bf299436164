/*
 * Implements the command-line host, the bridge from Ctrl+C to a stop request, the send progress
 * printer and the temporary output file. CliHost writes messages and exception reports to one
 * stream under one mutex, which also guards the stored size line and message count. CliInterrupt
 * installs a SIGINT handler that only changes a lock-free atomic; a watcher thread polls that
 * atomic and requests the stop, and the destructor joins the thread before restoring the previous
 * handler. CliProgress feeds each "send" fraction into a TransferMeter and prints a line when a
 * new tenth is passed. TempOutput reserves a unique file name with mkstemp and deletes the file
 * when it is destroyed.
 */
#include "cli/cli_host.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "settings/stop_token.h"

namespace {

static_assert(std::atomic<int>::is_always_lock_free,
              "the interrupt handler may only touch lock-free atomics");

// 0: no handler installed; 1: installed, no SIGINT yet; 2: SIGINT seen.
std::atomic<int> interruptState{0};
struct sigaction previousAction;

extern "C" void OnInterrupt(int signalNumber) {
  int expected = 1;
  // On the first SIGINT the state goes from 1 to 2 and the handler returns. With the state already
  // 2 (a second SIGINT) or 0 (no CliInterrupt alive), the default action is restored and the
  // signal is raised again.
  if (interruptState.compare_exchange_strong(expected, 2)) return;
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

constexpr auto kWatchStep = std::chrono::milliseconds(20);

}  // namespace

MsgResult CliHost::MessageBox(const std::string& text, MsgButtons buttons) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    messages_ << text << '\n' << std::flush;
    ++messageCount_;
  }
  // The base host chooses the answer; this override only adds the written line and the count.
  return Host::MessageBox(text, buttons);
}

std::optional<std::string> CliHost::AskSaveFileName(const std::string& proposedName) {
  (void)proposedName;
  return saveFileName;
}

void CliHost::ShowSizeLine(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  sizeLine_ = text;
}

void CliHost::ReportException(const std::string& where, const std::string& what) {
  std::lock_guard<std::mutex> guard(lock_);
  messages_ << where << ": " << what << '\n' << std::flush;
}

std::string CliHost::SizeLine() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sizeLine_;
}

int CliHost::MessageCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messageCount_;
}

CliInterrupt::CliInterrupt() {
  interruptState.store(1);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousAction);
  // The watcher polls every 20 ms, so a stop follows a SIGINT after at most about one step; the
  // thread ends after requesting it.
  watcher_ = orvex::jthread([this](orvex::stop_token quit) {
    while (!quit.stop_requested()) {
      if (interruptState.load() == 2) {
        source_.request_stop();
        return;
      }
      std::this_thread::sleep_for(kWatchStep);
    }
  });
}

CliInterrupt::~CliInterrupt() {
  watcher_.request_stop();
  if (watcher_.joinable()) watcher_.join();
  // Joining first means the thread is gone before the previous handler and state 0 are back.
  sigaction(SIGINT, &previousAction, nullptr);
  interruptState.store(0);
}

void CliProgress::Start(std::int64_t bytes, std::optional<LinePace> pace) {
  meter_.emplace(bytes, TransferMeter::Clock::now());
  if (pace) meter_->SetPace(*pace);
  shown_ = 0;
}

void CliProgress::operator()(std::string_view stage, double fraction) {
  if (stage != "send") return;
  // A send report that arrives without a Start gets a meter with a total of zero bytes.
  if (!meter_) Start(0);
  meter_->Update(std::llround(fraction * static_cast<double>(meter_->Total())), TransferMeter::Clock::now());
  // For example, fraction 0.37 gives tenth 3; with shown_ at 1, a single line is printed and
  // shown_ becomes 3. When quiet, the meter is still updated but shown_ does not move.
  const int tenth = fraction <= 0 ? 0 : fraction >= 1 ? 10 : static_cast<int>(fraction * 10);
  // One line per tenth passed; a report that jumps several prints one.
  if (tenth <= shown_ || quiet) return;
  shown_ = tenth;
  out_ << kSendProgressCaption << ' ' << meter_->ProgressText() << '\n' << std::flush;
}

TempOutput::TempOutput() {
  name_ = (std::filesystem::temp_directory_path() / "orvexprint-output-XXXXXX").string();
  // mkstemp rewrites the XXXXXX in name_ in place, so name_ holds the real path. The descriptor is
  // closed at once because the file is written and read later by name.
  const int fd = ::mkstemp(name_.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file for standard output");
  ::close(fd);
}

TempOutput::~TempOutput() {
  std::remove(name_.c_str());
}

void TempOutput::CopyTo(std::ostream& out) const {
  std::ifstream file(name_, std::ios::binary);
  out << file.rdbuf();
  out.flush();
}
