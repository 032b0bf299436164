#include "comm/network_port.h"

#include <algorithm>
#include <thread>

#include "comm/serial_request.h"
#include "settings/log.h"
#include "settings/stop_token.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSecondConnectPause{10};
constexpr milliseconds kCloseReadTimeout{60000};
constexpr milliseconds kOpenReadTimeout{1000};
// The job is handed to the link in pieces of this size: one block each.
constexpr std::size_t kPieceSize = kLanMaxData;

}  // namespace

NetworkCutterPort::NetworkCutterPort(std::string name, const TLanTimings& timings)
    : FName(std::move(name)), FTimings(timings), FLastMessage(TClock::now()) {}

NetworkCutterPort::~NetworkCutterPort() {
  Close();
}

bool NetworkCutterPort::ConnectOnce(std::string& error) {
  FLink = NetworkLink::CreateMe(FTimings);
  if (!FLink->SetAddress(FName.substr(FName.size() < 3 ? FName.size() : 3), error)) {
    FFinalFailure = true;
    return false;
  }
  FLink->SetReadTimeout(kOpenReadTimeout);
  if (FLink->Connect()) return true;
  error = FLink->LastConnectError();
  FFinalFailure = FLink->LastConnectRefused();
  return false;
}

bool NetworkCutterPort::TryOpen(std::string& error) {
  Close();
  FFinalFailure = false;
  bool connected = ConnectOnce(error);
  if (!connected) {
    FLink.reset();
    std::this_thread::sleep_for(kSecondConnectPause);
    connected = ConnectOnce(error);
  }
  if (!connected) {
    FLink.reset();
    error = "Unable to open port " + FName + " : " + error;
    logout().AddToLog(error, true, true);
    return false;
  }
  FLastMessage = TClock::now();
  return true;
}

void NetworkCutterPort::Close() {
  if (!FLink) return;
  try {
    FLink->SetReadTimeout(kCloseReadTimeout);
    if (FLink->Connected()) FLink->Disconnect(true);
  } catch (const std::exception&) {
    // Closing goes on regardless.
  }
  FLink.reset();
}

TDeliveryResult NetworkCutterPort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                                        const ProgressCallback& progress) {
  if (stop.stop_requested()) return TDeliveryResult::Canceled();
  // After a quiet second each message goes over a fresh connection, and a
  // link that gave up or was stopped sends nothing more.
  const bool quiet = TClock::now() - FLastMessage > reopenAfter;
  if (!FLink || quiet || !FLink->Result().Delivered()) {
    std::string error;
    if (!TryOpen(error)) return TDeliveryResult::Failed(error);
  }

  const bool isJob = kind == TransferKind::Job;
  std::string data = text;
  if (!isJob || static_cast<std::int64_t>(text.size()) < kCommandLimit) data += '\r';
  // Progress counts the data of blocks the cutter has acknowledged, so it
  // reaches 1 only with the last acknowledgement.
  const std::int64_t ackedBefore = FLink->Statistics().transmitbytes;
  const auto reportAcked = [&] {
    if (!isJob) return;
    const std::int64_t acked = FLink->Statistics().transmitbytes - ackedBefore;
    const auto total = static_cast<std::int64_t>(data.size());
    // Only a finished send reports the whole: an acknowledgement cannot be seen twice.
    ReportProgress(progress, "send",
                   static_cast<double>(std::min(acked, total - 1)) / static_cast<double>(total));
  };
  if (isJob) ReportProgress(progress, "send", 0);

  TDeliveryResult result = TDeliveryResult::Ok();
  for (std::size_t at = 0; at < data.size() && result.Delivered(); at += kPieceSize) {
    result = FLink->PostIt(data.substr(at, kPieceSize), stop);
    reportAcked();  // PostIt returns once the block before this one was answered
  }
  if (result.Delivered()) {
    logout().AddToLog(SentMessageLogLine(text), true, true);
    result = FinishSend(stop);
    if (result.Delivered() && isJob) ReportProgress(progress, "send", 1.0);
  }
  if (result.status == TDeliveryStatus::DS_Failed)
    logout().AddToLog("Error writing to lan port " + FLink->Host() + " : " + result.reason, true, true);
  if (!result.Delivered()) Close();  // the next send starts on a fresh link
  FLastMessage = TClock::now();
  return result;
}

TDeliveryResult NetworkCutterPort::FinishSend(const orvex::stop_token& stop) {
  // Long enough for the last block to go through every resend.
  const TLanTimings& t = FLink->Timings();
  const auto answer =
      std::chrono::duration_cast<milliseconds>(NetworkLink::AnswerTime(kLanMaxBlockSize, t.oneSecond)) +
      milliseconds(1);
  const auto perAttempt = answer + t.retryPause + t.disconnectWait + t.connectTimeout * t.connectAttempts;
  return FLink->WaitIdle(perAttempt * (NetworkLink::kMaxRetries + 1), stop);
}
