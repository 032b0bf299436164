#include "cli/cli_host.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <ostream>

namespace {

static_assert(std::atomic<THost*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the interrupt handler may only touch lock-free atomics");

// The host whose canceled flag SIGINT sets.
std::atomic<THost*> interruptTarget{nullptr};

extern "C" void OnInterrupt(int signalNumber) {
  THost* target = interruptTarget.load();
  // The first Ctrl+C asks the running command to stop; a second one ends the
  // process, so a wait that never looks at canceled cannot trap the user.
  if (target && !target->canceled.exchange(true)) return;
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

struct sigaction previousAction;

}  // namespace

TCliHost::TCliHost(std::ostream& messages) : messages_(messages) {
  interruptTarget.store(this);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousAction);
}

TCliHost::~TCliHost() {
  sigaction(SIGINT, &previousAction, nullptr);
  interruptTarget.store(nullptr);
}

TMsgResult TCliHost::MessageBox(const std::string& text, TMsgButtons buttons) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    messages_ << text << '\n' << std::flush;
    ++messageCount_;
  }
  return THost::MessageBox(text, buttons);
}

std::optional<std::string> TCliHost::AskSaveFileName(const std::string& proposedName) {
  (void)proposedName;
  return saveFileName;
}

void TCliHost::ShowSizeLine(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  sizeLine_ = text;
}

std::string TCliHost::SizeLine() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sizeLine_;
}

int TCliHost::MessageCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messageCount_;
}
