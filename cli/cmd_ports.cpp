// orvexprint ports: the port list as the main window shows it, and the
// manual network addresses kept in the settings file.

#include <CLI/CLI.hpp>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/port_list.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "comm/lan/cutter_discovery.h"
#include "comm/lan/discovery_target.h"
#include "comm/lan/lan_address.h"
#include "settings/app_settings.h"

namespace {

// Text from the network shown on a terminal: control bytes become '?', so a
// reply cannot move the cursor or change the terminal's state.
std::string Displayable(const std::string& text) {
  // Works on a copy. Each byte below 32, and byte 127, becomes '?', while bytes from 128 up are
  // kept: for example, ESC followed by "[2J" is shown as "?[2J".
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
      file, ScreenSize{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()});
  settings->Load();
  return settings;
}

// Adds or removes one manual address and saves the settings. If loading reported a problem,
// nothing is changed or saved. The model gets an empty USB list and no discovery, so only the
// manual addresses are touched.
int ChangeManualPorts(const std::string& action, const std::string& address, const std::string& file,
                      std::ostream& out, std::ostream& err) {
  const std::unique_ptr<AppSettings> settings = LoadSettings(file);
  if (!settings->LoadProblem().empty()) {
    err << "orvexprint ports: settings file \"" << file << "\": " << settings->LoadProblem()
        << "; the manual addresses were not changed\n";
    return 1;
  }
  UsbList noDevices("", "");
  PortListModel list(noDevices, nullptr, settings->manualports);

  // remove takes the address or its list entry ("lan" + address).
  const bool isEntry = action == "remove" && address.rfind(kManualPortPrefix, 0) == 0;
  const std::string entry = isEntry ? address : kManualPortPrefix + address;
  const bool changed = action == "add" ? list.AddPortBtClick(address) : list.DeleteManualPort(entry);
  // The model's last message is printed whether or not anything changed.
  if (!list.LastMessage().empty()) err << list.LastMessage() << "\n";
  if (!changed) return 1;
  // The settings are saved only after a change; a failed save returns 1 without the confirmation
  // line.
  if (!settings->Save().IsOk()) {
    err << "orvexprint ports: " << settings->SaveProblem() << "\n";
    return 1;
  }
  out << (action == "add" ? "added " : "removed ") << entry << "\n";
  return 0;
}

// replyPort is an int so CLI11 can check the range 1 to 65535 before it is narrowed to 16 bits.
struct PortsOptions {
  std::string file;
  std::string deviceFolder = kUsbDeviceFolder;
  bool noDiscovery = false;
  std::vector<std::string> queries;
  int replyPort = kDiscoveryReplyPort;
  std::string action;  // "", "add" or "remove"
  std::string address;
};

int RunPorts(const PortsOptions& o, CliContext& context) {
  std::ostream& out = context.out;
  std::ostream& err = context.err;
  // An empty --settings means the default settings file.
  const std::string file = o.file.empty() ? DefaultSettingsFileName() : o.file;
  // add and remove return here, with no discovery and no listing.
  if (!o.action.empty()) return ChangeManualPorts(o.action, o.address, file, out, err);
  const bool discover = !o.noDiscovery;
  std::vector<DiscoveryTarget> targets;
  for (const std::string& query : o.queries) targets.push_back(ParseQueryTarget(query));
  const auto replyPort = static_cast<std::uint16_t>(o.replyPort);
  const std::string& deviceFolder = o.deviceFolder;
  const std::unique_ptr<AppSettings> settings = LoadSettings(file);
  // Here a load problem is only a warning, and the listing goes on with whatever was loaded.
  if (!settings->LoadProblem().empty())
    err << "orvexprint ports: warning: settings file \"" << file << "\": " << settings->LoadProblem() << "\n";
  const CliInterrupt interrupt;

  std::unique_ptr<CutterDiscovery> discovery;
  if (discover) {
    // Without --query, the discovery is default-constructed. With --query, it asks only the parsed
    // targets and listens on the reply port.
    discovery = targets.empty() ? std::make_unique<CutterDiscovery>()
                                : std::make_unique<CutterDiscovery>(targets, replyPort);
    if (!discovery->SocketError().empty())
      err << "orvexprint ports: warning: " << discovery->SocketError() << "\n";
  }
  UsbList devices(deviceFolder);
  PortListModel list(devices, discovery.get(), settings->manualports);
  // The stop token lets Ctrl+C end enumeration and discovery; the result is checked after
  // SetPortOne returns.
  list.stop = interrupt.Stop();
  PortSelection choice;
  choice.SetPortOne(list, *settings);  // enumerates, searches and fills both lists
  if (discovery && discovery->LastReport().sendErrors > 0)
    err << "orvexprint ports: warning: " << discovery->LastReport().sendErrors
        << " discovery queries could not be sent (last: " << discovery->LastReport().lastSendError << ")\n";
  // The cancel check comes after the send warnings but before any list line, so a canceled run
  // prints no partial list.
  if (interrupt.Interrupted()) {
    err << "orvexprint ports: canceled\n";
    return 1;
  }

  for (std::size_t i = 0; i < choice.printerCb.items.size(); ++i) {
    const PortEntry& entry = choice.printerCb.items[i];
    const std::string name = PortNameOfEntry(entry);
    // The entry at itemIndex, the saved choice, gets "* ". An entry with no port name shows "-",
    // and both columns pass through Displayable.
    out << (choice.printerCb.itemIndex == i ? "* " : "  ") << Displayable(entry.text) << '\t'
        << (name.empty() ? "-" : Displayable(name)) << '\n';
  }
  // Both closing notes appear only when discovery ran.
  if (discovery && discovery->List().empty()) out << "no cutter answered\n";
  if (discovery && discovery->FileOutput()) out << "a cutter asked for file output (KOVA FILE)\n";
  return 0;
}

}  // namespace

void AddPortsCommand(CLI::App& app, CliContext& context) {
  // One options object serves the list and both subcommands, so add and remove see --settings as
  // well.
  auto options = std::make_shared<PortsOptions>();
  CLI::App* ports = app.add_subcommand(
      "ports",
      "Lists the ports in the order of the main window's list (USB serial devices cu.usbmodem*, cutters that "
      "answered the discovery query, manual addresses, \"File Output\") with the port name each one opens, "
      "in "
      "the form cut --port takes; '*' marks the saved choice. Says \"no cutter answered\" when discovery "
      "found "
      "none. add and remove manage the manual addresses (ADDRESS or ADDRESS:PORT).");
  ports->add_option("--settings", options->file, "the settings file (default ~/.OrvexPrintMac.ini)");
  ports->add_option("--device-folder", options->deviceFolder, "where USB serial devices are looked for")
      ->capture_default_str();
  CLI::Option* noDiscovery =
      ports->add_flag("--no-discovery", options->noDiscovery, "do not ask the networks");
  ports
      ->add_option(
          "--query", options->queries,
          "ask only ADDRESS[:PORT] (port 32000 unless given) instead of every network's broadcast address")
      ->excludes(noDiscovery);
  ports->add_option("--reply-port", options->replyPort, "the port replies come back to")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  const auto run = [options, &context] {
    RunCommandBody("ports", context, [&](CliContext& c) { return RunPorts(*options, c); });
  };
  for (const char* action : {"add", "remove"}) {
    CLI::App* change = ports->add_subcommand(
        action, std::string(action) == "add"
                    ? "Adds a manual network address (ADDRESS or ADDRESS:PORT)."
                    : "Removes a manual network address (ADDRESS, or its entry lanADDRESS).");
    // With fallthrough, options of ports such as --settings may also follow add or remove on the
    // command line.
    change->fallthrough();
    change->add_option("ADDRESS", options->address, "the address")->required();
    // The action is stored in the shared options before running, so RunPorts takes the
    // ChangeManualPorts branch and the ports callback then skips the list.
    change->callback([options, run, action] {
      options->action = action;
      run();
    });
  }
  ports->callback([options, run] {
    if (options->action.empty()) run();  // the list; add and remove ran already
  });
}
