#include "app/host.h"

#include <atomic>

TMsgResult THost::MessageBox(const std::string& text, TMsgButtons buttons) {
  (void)text;
  return buttons == TMsgButtons::MB_YesNo || buttons == TMsgButtons::MB_YesNoCancel ? TMsgResult::MR_Yes
                                                                                      : TMsgResult::MR_OK;
}

std::optional<std::string> THost::AskSaveFileName(const std::string& proposedName) {
  (void)proposedName;
  return std::nullopt;
}

TOutputPort* THost::OpenSelectedPort(const std::string& name) {
  (void)name;
  return nullptr;
}

void THost::Post(std::function<void()> routine) {
  if (routine) routine();
}

std::unique_ptr<TProgressSink> THost::CreateProgress(const std::string& caption) {
  (void)caption;
  return nullptr;
}

void THost::ReportException(const std::string& where, const std::exception& e) {
  (void)where;
  (void)e;
}

namespace {
THost& silentHost() {
  static THost h;
  return h;
}
std::atomic<THost*> currentHost{nullptr};
}  // namespace

THost& host() {
  THost* h = currentHost.load();
  return h ? *h : silentHost();
}

void SetHost(THost* h) { currentHost.store(h); }
