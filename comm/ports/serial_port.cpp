#include "comm/ports/serial_port.h"

#include "settings/stop_token.h"

namespace {

constexpr std::int32_t kDisplayLines = 40;
// The read time-out while waiting for a device to open ("00:00:02").
constexpr std::chrono::milliseconds kOpeningTimeout{2000};

}  // namespace

SerialDevicePort::SerialDevicePort(std::string name, std::chrono::milliseconds readTimeout,
                                   SerialDisplay display, const SerialLineOptions& line)
    : FName(std::move(name)),
      FReadTimeout(readTimeout),
      FDisplay(std::move(display)),
      FSerial(std::make_unique<TSerial>(FName, kCutBaud, ParityNone, kCutDataBits, StopBits_1, kCutBufferSize,
                                        TH_Auto, true, "")) {
  // Flow control other than none reopens the device with its line settings.
  FSerial->SetLineOptions(line);
}

Result SerialDevicePort::Open() {
  TSerial& s = *FSerial;
  if (!s.OpenOk()) {
    s.Setport(FName);
    s.SetReadTimeout(kOpeningTimeout);  // opens a closed port
  }
  if (!s.OpenOk()) {
    const std::string why = s.OpenError();
    return Result::Failure(why.empty() ? "port " + FName + " did not open" : why);
  }
  if (!FConfigured) {
    FConfigured = true;
    s.SetMemo(FDisplay.lines, FDisplay.lock);
    s.SetOnLogMessage(FDisplay.logMessage);
    s.Setecho(false);
    s.Setlog(false);
    s.SetCharLog(false);
    s.SetMaxLines(kDisplayLines);
    std::int32_t lastLine = 0;
    if (FDisplay.lines && FDisplay.lock) {
      std::lock_guard<std::mutex> lock(*FDisplay.lock);
      if (!FDisplay.lines->empty()) lastLine = static_cast<std::int32_t>(FDisplay.lines->size()) - 1;
    }
    s.SetCursor(1, lastLine);
    s.SetReadTimeout(FReadTimeout);
  }
  return Result::Success();
}

Result SerialDevicePort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                              const ProgressCallback& progress) {
  return FSerial->send_message(text, kind, std::move(stop), progress);
}
