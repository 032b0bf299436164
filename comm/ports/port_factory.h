#pragma once
// Opening an output port by name: the one way the application gets a port
// for a cut (see comm/ports/output_port.h for the kinds of names).
//
// Threads: any thread; the call blocks until the port is open, the wait has
// timed out or stop is requested, so a desktop app calls it on a worker
// thread and stops it through the token (for example when the user picks
// another port meanwhile).

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "comm/lan/network_link.h"
#include "comm/ports/output_port.h"
#include "comm/ports/serial_port.h"
#include "settings/stop_token.h"

struct PortOptions {
  // How long to wait for a port that does not open; none: until stopped.
  std::optional<std::chrono::milliseconds> openTimeout;
  // A port that is not open yet is tried again this often.
  std::chrono::milliseconds retryInterval{500};
  // Serial: the read time-out, which is the pause after each chunk and the
  // idle period (3 s for a cut job, 20 min with a request sender).
  std::chrono::milliseconds readTimeout{3000};
  // The network link's waits (tests shorten them) and how it connects (TCP
  // unless a test says otherwise).
  LanTimings lanTimings;
  LinkConnector lanConnector = ConnectTcp;
  // Serial: the desktop app's traffic window.
  SerialDisplay display;
  // Serial: flow control, chunk pause and stall time-out.
  SerialLineOptions serialLine;
};

// The opened port, or why there is none: canceled (stop requested) or
// failed with the reason.
using PortOpenResult = ResultWith<std::unique_ptr<OutputPort>>;

// Message for an empty port name.
inline constexpr const char* kCantFindPortMessage = "can't find port";

// Creates the port for name and waits until it is open (the result then
// holds it). Logs "TMainFrm.Open
// Menu Click". An empty name fails at once with kCantFindPortMessage.
PortOpenResult OpenOutputPort(const std::string& name, const PortOptions& options,
                              orvex::stop_token stop = {});
