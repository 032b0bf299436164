/*
 * Wraps one serial engine, created with the port on the fixed cut line settings, and adds opening
 * and one-time setup. Open reopens the device when it is closed, using a 2 s read time-out while
 * opening. After the first successful open, it connects the engine to the traffic window, turns
 * off echo and logging, and switches to the port's own read time-out. Send passes straight to the
 * engine.
 */
#include "comm/ports/serial_port.h"

#include "settings/stop_token.h"

namespace {

constexpr std::int32_t kDisplayLines = 40;
// The read time-out while waiting for a device to open ("00:00:02").
constexpr std::chrono::milliseconds kOpeningTimeout{2000};

}  // namespace

SerialDevicePort::SerialDevicePort(std::string name, std::chrono::milliseconds readTimeout,
                                   SerialDisplay display, const SerialLineOptions& line)
    : name_(std::move(name)),
      readTimeout_(readTimeout),
      display_(std::move(display)),
      serial_(std::make_unique<Serial>(name_, kCutBaud, ParityNone, kCutDataBits, StopBits1, kCutBufferSize,
                                       ThAuto, true, "")) {
  // Flow control other than none reopens the device with its line settings.
  serial_->SetLineOptions(line);
}

Result SerialDevicePort::Open() {
  Serial& s = *serial_;
  if (!s.OpenOk()) {
    s.Setport(name_);
    s.SetReadTimeout(kOpeningTimeout);  // opens a closed port
  }
  if (!s.OpenOk()) {
    const std::string why = s.OpenError();
    // An empty engine error is replaced by a generic message that names the port.
    return Result::Failure(why.empty() ? "port " + name_ + " did not open" : why);
  }
  // Only the first successful Open of this port object runs the setup below; later Opens only
  // reopen the device.
  if (!configured_) {
    configured_ = true;
    s.SetMemo(display_.lines, display_.lock);
    s.SetOnLogMessage(display_.logMessage);
    s.Setecho(false);
    s.Setlog(false);
    s.SetCharLog(false);
    s.SetMaxLines(kDisplayLines);
    // The cursor starts on the last line already in the window (5 lines give index 4), or on 0
    // with no window or an empty one. The list is read under the window's own lock.
    std::int32_t lastLine = 0;
    if (display_.lines && display_.lock) {
      std::lock_guard<std::mutex> lock(*display_.lock);
      if (!display_.lines->empty()) lastLine = static_cast<std::int32_t>(display_.lines->size()) - 1;
    }
    s.SetCursor(1, lastLine);
    s.SetReadTimeout(readTimeout_);
  }
  return Result::Success();
}

Result SerialDevicePort::Send(const std::string& text, TransferKind kind, orvex::stop_token stop,
                              const ProgressCallback& progress) {
  return serial_->SendMessage(text, kind, std::move(stop), progress);
}
