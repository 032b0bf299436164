#include "cli/cli_host.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <ostream>

#include "comm/port_opener.h"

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

// Passes a send through to the opened port and reports its outcome.
class TWatchedPort : public TOutputPort {
 public:
  TWatchedPort(TOutputPort& port, std::function<void(const TDeliveryResult&)> report)
      : port_(port), report_(std::move(report)) {}
  TDeliveryResult send_message(const std::string& text) override {
    TDeliveryResult result = port_.send_message(text);
    report_(result);
    return result;
  }

 private:
  TOutputPort& port_;
  std::function<void(const TDeliveryResult&)> report_;
};

class TProgressLines : public TProgressSink {
 public:
  TProgressLines(std::ostream& out, std::mutex& lock, std::string caption)
      : out_(out), lock_(lock), caption_(std::move(caption)) {}
  void SetPercent(double fraction) override {
    const int tenth = fraction <= 0 ? 0 : fraction >= 1 ? 10 : static_cast<int>(fraction * 10);
    if (tenth <= shown_) return;
    shown_ = tenth;
    std::lock_guard<std::mutex> guard(lock_);
    out_ << caption_ << ' ' << tenth * 10 << "%\n" << std::flush;
  }

 private:
  std::ostream& out_;
  std::mutex& lock_;
  std::string caption_;
  int shown_ = 0;
};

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

TOutputPort* TCliHost::OpenSelectedPort(const std::string& name) {
  if (!portOpener) return THost::OpenSelectedPort(name);
  watchedPort_.reset();
  portOpener->port = name;
  portOpener->OpenMenuClick();
  TPortOut* opened = portOpener->serial();
  if (!opened) return nullptr;
  watchedPort_ = std::make_unique<TWatchedPort>(*opened, [this](const TDeliveryResult& result) {
    std::lock_guard<std::mutex> guard(lock_);
    lastDelivery_ = result;
  });
  return watchedPort_.get();
}

std::unique_ptr<TProgressSink> TCliHost::CreateProgress(const std::string& caption) {
  return std::make_unique<TProgressLines>(messages_, lock_, caption);
}

std::optional<TDeliveryResult> TCliHost::LastDelivery() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastDelivery_;
}
