/*
 * Checks the port names and choices a cut may go to, before anything is built or opened. The
 * checks run in order: the rule for storing the name comes first, then the accepted forms one
 * after another. Any other text gets a message that lists the accepted forms.
 */
#include "app/port_choice.h"

#include <algorithm>
#include <cctype>

#include "comm/lan/lan_address.h"
#include "comm/ports/output_port.h"
#include "settings/port_name.h"

namespace {

// Compares byte by byte with tolower on unsigned char, so "LAN" and "Lpt" match "lan" and "lpt".
bool HasPrefixIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string PortNameProblem(const std::string& name) {
  if (name.empty()) return "the port name is empty";
  if (const std::string problem = StoredPortNameProblem(name); !problem.empty()) return problem;
  if (name == kFileOutputPort || PortKindOf(name) == PkNull) return "";
  if (HasPrefixIgnoringCase(name, "lan")) {
    const ResultWith<LanAddress> address = ParseLanPortName(name);
    return address.IsOk() ? "" : "port \"" + name + "\": " + address.result.message;
  }
  // "lpt" alone is refused; at least one character must follow it.
  if (HasPrefixIgnoringCase(name, "lpt")) return name.size() > 3 ? "" : "port \"" + name + "\" names no file";
  if (name.starts_with("/dev/") && name.size() > 5) return "";
  return "\"" + name +
         "\" is not a port name: serial devices start with /dev/, network cutters with lan (lan192.168.1.20 "
         "or "
         "lan127.0.0.1:2323), file ports with lpt, and none sends nowhere";
}

// The entry is checked even for File Output. Its port is empty there, so it is not checked.
std::string PortChoiceProblem(const PortChoice& choice) {
  if (std::string problem = StoredPortNameProblem(choice.entry); !problem.empty()) return problem;
  return choice.IsFileOutput() ? "" : PortNameProblem(choice.port);
}
