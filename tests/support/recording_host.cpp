#include "recording_host.h"

namespace {
class TRecordingProgress : public TProgressSink {
 public:
  TRecordingProgress(std::mutex& m, std::vector<double>& values) : mutex_(m), values_(values) {}
  void SetPercent(double fraction) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(fraction);
  }

 private:
  std::mutex& mutex_;
  std::vector<double>& values_;
};
}  // namespace

TMsgResult TRecordingHost::MessageBox(const std::string& text, TMsgButtons buttons) {
  (void)buttons;
  std::lock_guard<std::mutex> lock(mutex_);
  messages.push_back(text);
  return messageAnswer;
}

std::optional<std::string> TRecordingHost::AskSaveFileName(const std::string& proposedName) {
  std::lock_guard<std::mutex> lock(mutex_);
  saveDialogNames.push_back(proposedName);
  return saveFileName;
}

TOutputPort* TRecordingHost::OpenSelectedPort(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  openedPorts.push_back(name);
  return port;
}

void TRecordingHost::ProcessEvents() { RunPosted(); }

void TRecordingHost::Post(std::function<void()> routine) {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_.push_back(std::move(routine));
}

void TRecordingHost::RunPosted() {
  for (;;) {
    std::function<void()> routine;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (posted_.empty()) return;
      routine = std::move(posted_.front());
      posted_.pop_front();
    }
    if (routine) routine();
  }
}

std::unique_ptr<TProgressSink> TRecordingHost::CreateProgress(const std::string& caption) {
  std::lock_guard<std::mutex> lock(mutex_);
  progressCaptions.push_back(caption);
  return std::make_unique<TRecordingProgress>(mutex_, progressValues);
}

void TRecordingHost::ReportException(const std::string& where, const std::exception& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  exceptions.push_back(where + ": " + e.what());
}

void TRecordingHost::ShowSizeLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  sizeLines.push_back(text);
}
