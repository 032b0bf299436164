#include "cli/commands.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace {

const TCommand kCommands[] = {
    {"dump", "dump [--input FILE]",
     "Reads a vertex file or an SVG drawing (default /tmp/DivEduro.tmp; told apart by content) and writes its "
     "tab-separated dump to the log and to standard output.",
     RunDumpCommand},
    {"cut", "cut [--input FILE] [--settings FILE] (--output FILE | --port NAME [--open-timeout SECONDS])",
     "Cuts the vertex file or SVG drawing (default /tmp/DivEduro.tmp) with the settings file (default ~/.OrvexPrintMac.ini) "
     "and prints the size line. --output FILE writes the cutter command text to FILE (the port \"File Output\"); "
     "--port NAME sends it to a serial device (/dev/...), a network cutter (lanADDRESS[:PORT]), a file port "
     "(lpt...) or \"none\", waiting at most SECONDS (default 10) for the port to open. Progress of long jobs "
     "goes to standard error; Ctrl+C cancels.",
     RunCutCommand},
    {"preview", "preview [--input FILE] [--settings FILE] [--width W --height H] [--image FILE]",
     "Previews the vertex file or SVG drawing in an area of W x H pixels (default 947 x 455), prints the size line and with "
     "--image writes the preview as an SVG picture.",
     RunPreviewCommand},
    {"settings", "settings [--settings FILE] show | set NAME=VALUE... | defaults",
     "Shows the cutter settings record, changes fields and DMF_ flags (all or nothing), or restores the defaults; "
     "FILE defaults to ~/.OrvexPrintMac.ini.",
     RunSettingsCommand},
    {"ports",
     "ports [--settings FILE] [--device-folder DIR] [--no-discovery] [--query ADDRESS[:PORT]]... "
     "[--reply-port PORT] | add ADDRESS | remove ADDRESS",
     "Lists the ports in the order of the main window's list (USB serial devices cu.usbmodem* in /dev or DIR, "
     "cutters that answered the "
     "discovery query, manual addresses, \"File Output\") with the port name each one opens; '*' marks the "
     "saved choice. --query sends the query only to ADDRESS (port 32000 unless given) instead of every "
     "network's broadcast address; replies count from --reply-port (default 32001). add and remove manage the "
     "manual addresses in the settings file.",
     RunPortsCommand},
};

void PrintHelp(std::ostream& out) {
  out << "Usage: orvexprint COMMAND [OPTIONS]\n\nCommands:\n";
  for (const TCommand& c : kCommands) out << "  " << c.usage << "\n      " << c.summary << "\n";
  out << "\n  --help    shows this text\n  --version shows the version\n";
}

}  // namespace

bool TakeOption(TArgs& args, const std::string& name, std::string& value) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  if (it + 1 == args.end()) throw std::invalid_argument("option " + name + " needs a value");
  value = *(it + 1);
  args.erase(it, it + 2);
  return true;
}

bool TakeSwitch(TArgs& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

int RunCli(const TArgs& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    PrintHelp(err);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(out);
    return 0;
  }
  if (args[0] == "--version") {
    out << "orvexprint " << ORVEX_VERSION << "\n";
    return 0;
  }
  for (const TCommand& c : kCommands) {
    if (args[0] != c.name) continue;
    try {
      return c.run(TArgs(args.begin() + 1, args.end()), out, err);
    } catch (const std::invalid_argument& e) {
      err << "orvexprint " << c.name << ": " << e.what() << "\nUsage: orvexprint " << c.usage << "\n";
      return 2;
    } catch (const std::exception& e) {
      err << "orvexprint " << c.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  err << "orvexprint: unknown command '" << args[0] << "' (see orvexprint --help)\n";
  return 2;
}
