/*
 * Turns a port name into a port kind, builds the matching port and keeps calling its Open until it
 * opens, the caller stops the wait, the optional time-out passes, or a network port reports that
 * its failure is final. The null port skips the retry loop because its Open cannot fail. Between
 * tries the wait runs in 10 ms steps, so a stop or the time-out is seen within about one step. The
 * null port's Send is also defined here: it honors a stop, reports a job as fully sent and logs
 * the text.
 */
#include "comm/ports/port_factory.h"

#include <thread>

#include "comm/framing.h"
#include "comm/ports/file_port.h"
#include "comm/ports/network_port.h"
#include "comm/ports/null_port.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "settings/text_utils.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitStep = std::chrono::milliseconds(10);

bool HasPrefixIgnoringCase(const std::string& name, const char* prefix) {
  return ToLower(name.substr(0, 3)) == prefix;
}

// Rounds to the nearest tenth of a second and leaves out a zero tenth: 1250 ms gives (1250 + 50) /
// 100 = 13 tenths, "1.3 s"; 2000 ms gives 20 tenths, "2 s".
std::string SecondsText(std::chrono::milliseconds ms) {
  const auto tenths = (ms.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

PortKind PortKindOf(const std::string& name) {
  if (HasPrefixIgnoringCase(name, "lpt")) return PkFile;
  if (HasPrefixIgnoringCase(name, "lan")) return PkLan;
  // These names are matched exactly and case-sensitively, so "None" falls through to a serial
  // device path.
  if (name == "none" || name == "keiner") return PkNull;
  return PkSerial;
}

Result NullPort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                      const ProgressCallback& progress) {
  if (stop.stop_requested()) return Result::Cancel();
  // Nothing is handed over piece by piece, so a job's progress jumps straight to the whole.
  if (kind == TransferKind::Job) ReportProgress(progress, "send", 1);
  Logout().AddToLog(SentMessageLogLine(text), true, true);
  return Result::Success();
}

PortOpenResult OpenOutputPort(const std::string& name, const PortOptions& options, orvex::stop_token stop) {
  Logout().AddToLog("TMainFrm.Open Menu Click", true, true);
  if (name.empty()) return PortOpenResult::From(Result::Failure(kCantFindPortMessage));

  std::unique_ptr<OutputPort> port;
  // Only the null port returns at once; the other three kinds share the retry loop below.
  switch (PortKindOf(name)) {
    case PkNull:
      return PortOpenResult::Success(std::make_unique<NullPort>(name));
    case PkFile:
      port = std::make_unique<FilePort>(name);
      break;
    case PkLan:
      port = std::make_unique<NetworkCutterPort>(name, options.lanTimings, options.lanConnector);
      break;
    case PkSerial:
      port =
          std::make_unique<SerialDevicePort>(name, options.readTimeout, options.display, options.serialLine);
      break;
  }

  const auto start = Clock::now();
  for (;;) {
    const Result opened = port->Open();
    if (opened.IsOk()) break;
    // A network cutter that refused the connection after the link's attempts
    // (or a name without a valid address) will not open by waiting.
    if (PortKindOf(name) == PkLan && static_cast<NetworkCutterPort&>(*port).OpenFailureIsFinal())
      return PortOpenResult::From(opened);
    // Wait for the next try, ending early on a stop or at the time-out.
    const auto nextTry = Clock::now() + options.retryInterval;
    while (Clock::now() < nextTry) {
      if (stop.stop_requested())
        return PortOpenResult::From(Result::Cancel("canceled while waiting for port " + name + " to open"));
      // The time-out counts from the first attempt, including the time each Open takes, and the
      // message carries the last Open's reason when there is one.
      if (options.openTimeout && Clock::now() - start >= *options.openTimeout)
        return PortOpenResult::From(Result::Failure("port " + name + " did not open within " +
                                                    SecondsText(*options.openTimeout) +
                                                    (opened.message.empty() ? "" : ": " + opened.message)));
      std::this_thread::sleep_for(kWaitStep);
    }
  }
  return PortOpenResult::Success(std::move(port));
}
