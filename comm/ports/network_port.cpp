#include "comm/ports/network_port.h"

#include <algorithm>
#include <thread>

#include "comm/framing.h"
#include "settings/log.h"
#include "settings/stop_token.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSecondConnectPause{10};
// The job is handed to the link in pieces of this size: one block each.
constexpr std::size_t kPieceSize = kLanMaxData;

}  // namespace

NetworkCutterPort::NetworkCutterPort(std::string name, const LanTimings& timings, LinkConnector connector)
    : name_(std::move(name)),
      timings_(timings),
      connector_(std::move(connector)),
      lastMessage_(Clock::now()) {}

NetworkCutterPort::~NetworkCutterPort() {
  Close();
}

Result NetworkCutterPort::ConnectOnce() {
  link_ = std::make_unique<NetworkLink>(timings_, connector_);
  if (Result address = link_->SetAddress(name_.substr(name_.size() < 3 ? name_.size() : 3));
      !address.IsOk()) {
    finalFailure_ = true;
    return address;
  }
  Result connected = link_->Connect();
  if (!connected.IsOk()) finalFailure_ = link_->LastConnectRefused();
  return connected;
}

Result NetworkCutterPort::Open() {
  Close();
  finalFailure_ = false;
  Result connected = ConnectOnce();
  if (!connected.IsOk()) {
    link_.reset();
    std::this_thread::sleep_for(kSecondConnectPause);
    connected = ConnectOnce();
  }
  if (!connected.IsOk()) {
    link_.reset();
    const std::string error = "Unable to open port " + name_ + " : " + connected.message;
    Logout().AddToLog(error, true, true);
    return Result::Failure(error);
  }
  lastMessage_ = Clock::now();
  return Result::Success();
}

void NetworkCutterPort::Close() {
  if (!link_) return;
  try {
    if (link_->Connected()) link_->Disconnect(true);
  } catch (const std::exception&) {
    // Closing goes on regardless.
  }
  link_.reset();
}

Result NetworkCutterPort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                               const ProgressCallback& progress) {
  if (stop.stop_requested()) return Result::Cancel();
  // After a quiet second each message goes over a fresh connection, and a
  // link that gave up or was stopped sends nothing more.
  const bool quiet = Clock::now() - lastMessage_ > reopenAfter;
  if (!link_ || quiet || !link_->Outcome().IsOk()) {
    if (Result opened = Open(); !opened.IsOk()) return opened;
  }

  const bool isJob = kind == TransferKind::Job;
  const std::string data = FramedText(text, kind);
  // Progress counts the data of blocks the cutter has acknowledged, so it
  // reaches 1 only with the last acknowledgement.
  const std::int64_t ackedBefore = link_->Statistics().transmitbytes;
  const auto reportAcked = [&] {
    if (!isJob) return;
    const std::int64_t acked = link_->Statistics().transmitbytes - ackedBefore;
    const auto total = static_cast<std::int64_t>(data.size());
    // Only a finished send reports the whole: an acknowledgement cannot be seen twice.
    ReportProgress(progress, "send",
                   static_cast<double>(std::min(acked, total - 1)) / static_cast<double>(total));
  };
  if (isJob) ReportProgress(progress, "send", 0);

  Result result = Result::Success();
  for (std::size_t at = 0; at < data.size() && result.IsOk(); at += kPieceSize) {
    result = link_->PostIt(data.substr(at, kPieceSize), stop);
    reportAcked();  // PostIt returns once the block before this one was answered
  }
  if (result.IsOk()) {
    Logout().AddToLog(SentMessageLogLine(text), true, true);
    result = FinishSend(stop);
    if (result.IsOk() && isJob) ReportProgress(progress, "send", 1.0);
  }
  if (result.status == ResultStatus::Failed)
    Logout().AddToLog("Error writing to lan port " + link_->Host() + " : " + result.message, true, true);
  if (!result.IsOk()) Close();  // the next send starts on a fresh link
  lastMessage_ = Clock::now();
  return result;
}

Result NetworkCutterPort::FinishSend(const orvex::stop_token& stop) {
  // Long enough for the last block to go through every resend.
  const LanTimings& t = link_->Timings();
  const auto answer =
      std::chrono::duration_cast<milliseconds>(NetworkLink::AnswerTime(kLanMaxBlockSize, t.oneSecond)) +
      milliseconds(1);
  const auto perAttempt = answer + t.retryPause + t.disconnectWait + t.connectTimeout * t.connectAttempts;
  return link_->WaitIdle(perAttempt * (NetworkLink::kMaxRetries + 1), stop);
}
