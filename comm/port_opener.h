#pragma once
// The main window's output port: opened on the selected port name when a
// cut is to be sent, waited for until it is open, configured, and freed when
// the selection changes or the program ends. The desktop app and the
// command-line tool open ports through this one path.
//
// Threads: the user-interface thread only. The wait pumps host events; an
// event that closes the port meanwhile is honoured once the router call in
// progress has returned, and an event that opens it again is ignored.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/port_out.h"

inline constexpr const char* kCantFindPortMessage = "can't find port";
// The line settings every cut uses.
inline constexpr std::int32_t kCutBaud = 38400;
inline constexpr std::int32_t kCutDataBits = 8;
inline constexpr std::int32_t kCutBufferSize = 20000;

class TPortOpener {
 public:
  TPortOpener() = default;
  ~TPortOpener();
  TPortOpener(const TPortOpener&) = delete;
  TPortOpener& operator=(const TPortOpener&) = delete;

  // OpenMenuClick: frees any open port, creates the router on port (38400
  // baud, 8N1, 20000-byte queues) and waits until it reports open, letting
  // the host process events and trying again every retryInterval. Once open
  // it gets the display lines, the log-line event, echo, log and character
  // log off, 40 display lines, the cursor on the last line, and a read
  // time-out of 20 minutes (withSender) or 3 seconds (a cut).
  //
  // The wait ends on cancel or exit (the router stays, unconfigured), when
  // CloseMenuClick ran meanwhile, or after openTimeout (the router is freed
  // and OpenFailure() says why). A call made while one is running returns
  // at once. With an empty port name it shows "can't find port" and goes on.
  void OpenMenuClick(bool withSender = false);
  // CloseMenuClick: frees the port, which closes the device or connection.
  void CloseMenuClick();

  // The open output port, or nullptr.
  TPortOut* serial() const { return Fserial.get(); }
  bool Opening() const { return FOpening; }
  // Why the last OpenMenuClick left no port or an unopened one; empty after
  // a successful open.
  const std::string& OpenFailure() const { return FOpenFailure; }

  // The port name to open.
  std::string port;
  // Handed to every opened port: the window's display lines and their lock
  // (both may stay nullptr) and its log-line event.
  std::vector<std::string>* FStrings = nullptr;
  std::mutex* FStringsLock = nullptr;
  TOnLogMessage logmessage;
  // How long to wait for a port that does not open; none: until the
  // selection changes or a stop flag is set.
  std::optional<std::chrono::milliseconds> openTimeout;
  std::chrono::milliseconds retryInterval{500};
  TLanTimings lanTimings;

 private:
  // Sets the router up once it is open.
  void Configure(TPortOut& router, bool withSender);

  std::unique_ptr<TPortOut> Fserial;
  bool FOpening = false;
  bool FCloseRequested = false;
  std::string FOpenFailure;
};
