// orvexprint ports: the port list as the main window shows it, and the
// manual network addresses kept in the settings file.

#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "cli/cli_host.h"
#include "cli/commands.h"
#include "comm/cutter_discovery.h"
#include "comm/lan_address.h"
#include "comm/port_list.h"
#include "settings/app_settings.h"

namespace {

// A port number from 1 to 65535.
std::uint16_t ParsePortNumber(const std::string& text, const std::string& what) {
  const bool digits = !text.empty() && text.size() <= 5 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const long value = digits ? std::stol(text) : 0;
  if (value < 1 || value > 65535)
    throw std::invalid_argument(what + " needs a port number from 1 to 65535, not '" + text + "'");
  return static_cast<std::uint16_t>(value);
}

// "ADDRESS" or "ADDRESS:PORT", ADDRESS a dotted IPv4 address.
TDiscoveryTarget ParseQueryTarget(const std::string& text) {
  TDiscoveryTarget target;
  const std::size_t colon = text.find(':');
  target.address = text.substr(0, colon);
  if (!IsDottedIPv4(target.address))
    throw std::invalid_argument("--query needs a dotted IPv4 address, not '" + text + "'");
  if (colon != std::string::npos) target.port = ParsePortNumber(text.substr(colon + 1), "--query");
  return target;
}

// Text from the network shown on a terminal: control bytes become '?', so a
// reply cannot move the cursor or change the terminal's state.
std::string Displayable(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return shown;
}

// The settings with the window position left as stored (no screen to clamp it to).
std::unique_ptr<AppSettings> LoadSettings(const std::string& file) {
  auto settings = std::make_unique<AppSettings>(
      file, TScreenSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()});
  settings->load();
  return settings;
}

int ChangeManualPorts(const std::string& action, const TArgs& rest, const std::string& file, std::ostream& out,
                      std::ostream& err) {
  if (rest.size() != 1) throw std::invalid_argument(action + " takes one ADDRESS");
  const std::unique_ptr<AppSettings> settings = LoadSettings(file);
  if (!settings->LoadProblem().empty()) {
    err << "orvexprint ports: settings file \"" << file << "\": " << settings->LoadProblem()
        << "; the manual addresses were not changed\n";
    return 1;
  }
  TUsbList noDevices("", "");
  TPortList list(noDevices, nullptr, settings->manualports);

  const std::string& address = rest[0];
  // remove takes the address or its list entry ("lan" + address).
  const bool isEntry = action == "remove" && address.rfind(kManualPortPrefix, 0) == 0;
  const std::string entry = isEntry ? address : kManualPortPrefix + address;
  const bool changed = action == "add" ? list.AddPortBtClick(address) : list.DeleteManualPort(entry);
  if (!list.LastMessage().empty()) err << list.LastMessage() << "\n";
  if (!changed) return 1;
  if (!settings->save()) {
    err << "orvexprint ports: " << settings->SaveProblem() << "\n";
    return 1;
  }
  out << (action == "add" ? "added " : "removed ") << entry << "\n";
  return 0;
}

}  // namespace

int RunPortsCommand(const TArgs& arguments, std::ostream& out, std::ostream& err) {
  TArgs args = arguments;
  std::string file;
  if (!TakeOption(args, "--settings", file)) file = SettingsFileName();
  std::string deviceFolder = kUsbDeviceFolder;
  TakeOption(args, "--device-folder", deviceFolder);
  const bool discover = !TakeSwitch(args, "--no-discovery");
  std::vector<TDiscoveryTarget> targets;
  for (std::string query; TakeOption(args, "--query", query);) targets.push_back(ParseQueryTarget(query));
  std::string replyPortText;
  const std::uint16_t replyPort =
      TakeOption(args, "--reply-port", replyPortText) ? ParsePortNumber(replyPortText, "--reply-port") : kDiscoveryReplyPort;

  if (!args.empty() && (args[0] == "add" || args[0] == "remove"))
    return ChangeManualPorts(args[0], TArgs(args.begin() + 1, args.end()), file, out, err);
  if (!args.empty()) throw std::invalid_argument("unexpected argument '" + args.front() + "'");
  if (!discover && !targets.empty()) throw std::invalid_argument("--query and --no-discovery exclude each other");

  const std::unique_ptr<AppSettings> settings = LoadSettings(file);
  if (!settings->LoadProblem().empty())
    err << "orvexprint ports: warning: settings file \"" << file << "\": " << settings->LoadProblem() << "\n";
  const TCliInterrupt interrupt;

  std::unique_ptr<CutterDiscovery> discovery;
  if (discover) {
    discovery = targets.empty() ? std::make_unique<CutterDiscovery>() : std::make_unique<CutterDiscovery>(targets, replyPort);
    if (!discovery->socketError().empty()) err << "orvexprint ports: warning: " << discovery->socketError() << "\n";
  }
  TUsbList devices(deviceFolder, kUsbDevicePattern);
  TPortList list(devices, discovery.get(), settings->manualports);
  list.stop = interrupt.Stop();
  PortSelection choice;
  choice.SetPortOne(list, *settings);  // enumerates, searches and fills both lists
  if (discovery && discovery->LastReport().sendErrors > 0)
    err << "orvexprint ports: warning: " << discovery->LastReport().sendErrors
        << " discovery queries could not be sent (last: " << discovery->LastReport().lastSendError << ")\n";
  if (interrupt.Interrupted()) {
    err << "orvexprint ports: canceled\n";
    return 1;
  }

  for (std::size_t i = 0; i < choice.PrinterCB.items.size(); ++i) {
    const TPortEntry& entry = choice.PrinterCB.items[i];
    const std::string name = PortNameOfEntry(entry);
    out << (choice.PrinterCB.ItemIndex == i ? "* " : "  ") << Displayable(entry.text) << '\t'
        << (name.empty() ? "-" : Displayable(name)) << '\n';
  }
  if (discovery && discovery->list().empty()) out << "no cutter answered\n";
  if (discovery && discovery->fileoutput()) out << "a cutter asked for file output (KOVA FILE)\n";
  return 0;
}
