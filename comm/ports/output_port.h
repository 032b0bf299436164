#pragma once
// An opened output port: what carries a job's command text (or a command) to
// a cutter. There is one port type per kind, made by OpenOutputPort
// (comm/ports/port_factory.h) from a port name:
//
//   "lpt..."           a file port (comm/ports/file_port.h): the name is the path of
//                      an existing file; the text is written as it is
//   "lan..."/"Lan..."  a network cutter (comm/ports/network_port.h): the block
//                      protocol to the host after the prefix, port 23 or ":port"
//   "none", "keiner"   the null port (exact names): every byte is dropped
//   anything else      a serial device path (comm/ports/serial_port.h), e.g.
//                      /dev/cu.usbmodem1411
//
// The prefixes are matched on the first three characters in any letter case.

#include <cstdint>
#include <string>
#include <utility>

#include "comm/framing.h"
#include "settings/job_control.h"
#include "settings/result.h"
#include "settings/stop_token.h"

// The kinds of port a name can stand for.
enum PortKind { PkSerial, PkLan, PkFile, PkNull };

// The kind of port name stands for.
PortKind PortKindOf(const std::string& name);

class OutputPort {
 public:
  virtual ~OutputPort() = default;

  virtual PortKind Kind() const = 0;
  // Opens the port unless it is open; failed with the reason (also logged)
  // when it does not open now. Trying again later may succeed.
  virtual Result Open() = 0;
  // The port name it was opened on.
  virtual const std::string& Name() const = 0;

  // Sends text and returns when every byte has been handed over (ok), or
  // when delivery has stopped: canceled once stop is requested, failed with
  // the reason on an error. A partial transfer is never delivered. Progress is
  // reported as "send" with the fraction of text handed over.
  //
  // Threads: any thread, one call at a time per port; the call blocks, so a
  // desktop app makes it on a worker thread.
  virtual Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop = {},
                      const ProgressCallback& progress = {}) = 0;
};

// The port name that writes the text to a file the user picks instead of a
// cutter. Matched exactly: a name differing only in letter case is a device
// port. The session handles it; it never reaches OpenOutputPort.
inline constexpr const char* kFileOutputPort = "File Output";
// The file name the save dialog proposes.
inline constexpr const char* kFileOutputProposedName = "FileOutput.txt";
