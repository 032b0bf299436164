#pragma once
// The port a cut goes to, as the user chose it: the entry picked (the main
// window's drop-down text, or the name given to the command-line tool) and
// the port name it means (PortNameOfEntry in app/port_list.h). Made once,
// where the choice is made, and handed to the session, which checks it with
// PortChoiceProblem and opens the port; nothing else opens a port for a cut.

#include <string>
#include <utility>

#include "comm/ports/output_port.h"

struct PortChoice {
  std::string entry;  // what the user picked; stored as the printer name
  std::string port;   // the port name to open; empty for "File Output"

  PortChoice() = default;
  // A name that is its own entry (the command line, tests).
  PortChoice(std::string name)  // NOLINT(google-explicit-constructor): a name is a choice
      : entry(name), port(IsFileOutputName(name) ? std::string() : std::move(name)) {}
  PortChoice(const char* name) : PortChoice(std::string(name)) {}  // NOLINT(google-explicit-constructor)
  PortChoice(std::string pickedEntry, std::string portName)
      : entry(std::move(pickedEntry)), port(std::move(portName)) {}

  // The command text goes to a file the user picks, not to a port.
  bool IsFileOutput() const { return IsFileOutputName(entry); }

 private:
  static bool IsFileOutputName(const std::string& name) { return name == kFileOutputPort; }
};

// Empty when name is one of the forms a cut can be sent to: a serial device
// ("/dev/..."), a network cutter ("lan" + address with an optional port
// 1..65535), a file port ("lpt..."), the null port ("none") or "File Output"
// (exactly: "file output" names no port). Otherwise what is wrong with it,
// so that a misspelt name is refused at once instead of after the cut was
// built or an open time-out was waited out.
std::string PortNameProblem(const std::string& name);

// The one check of a choice before anything is built or opened: the entry
// must be storable as the printer name and the port one of the forms above.
std::string PortChoiceProblem(const PortChoice& choice);
