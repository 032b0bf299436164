#include "app/port_list.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>

#include "comm/ports/output_port.h"
#include "settings/app_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// --- USB devices ------------------------------------------------------------------

std::string TUsbDev::portnum() const {
  const std::size_t open = friendly.find('(');
  const std::size_t close = friendly.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return friendly;
  return friendly.substr(open + 1, close - open - 1);
}

TUsbList::TUsbList(std::string folder, std::vector<std::string> patterns)
    : FFolder(std::move(folder)), FPatterns(std::move(patterns)) {}

TUsbList::TUsbList(std::string folder, std::string pattern)
    : TUsbList(std::move(folder), std::vector<std::string>{std::move(pattern)}) {}

void TUsbList::usbenumerate() {
  FDevices.clear();
  DIR* dir = ::opendir(FFolder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const auto matches = [&](const std::string& pattern) {
      return ::fnmatch(pattern.c_str(), entry->d_name, 0) == 0;
    };
    if (std::any_of(FPatterns.begin(), FPatterns.end(), matches)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = FFolder.empty() || FFolder.back() == '/' ? FFolder : FFolder + "/";
  for (const std::string& name : names) FDevices.push_back({prefix + name});
}

// --- entries and names -------------------------------------------------------------------

std::vector<std::string> TPortChoiceList::Texts() const {
  std::vector<std::string> texts;
  for (const TPortEntry& e : items) texts.push_back(e.text);
  return texts;
}

bool IsManualAddressText(const std::string& withPort) {
  // An optional ":PORT" (1..65535) reaches a cutter behind port forwarding,
  // as the network port names of a cut allow.
  const std::size_t colon = withPort.find(':');
  const std::string text = withPort.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string port = withPort.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const long number = std::stol(port);
    if (number < 1 || number > 65535) return false;
  }
  if (text.size() < 7 || text.size() > 15) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return false;
  return std::count(text.begin(), text.end(), '.') == 3;
}

std::string DiscoveredEntryText(const TKOVAEquipment& cutter) {
  return cutter.ip + kDiscoveredEntryGap + cutter.response;
}

std::string PortNameOfEntry(const TPortEntry& entry) {
  const std::string& text = entry.text;
  if (text.empty() || text == FILE_OUTPUT_PORT) return {};
  if (StartsWith(text, kManualPortPrefix) || StartsWith(text, "/dev")) return text;
  if (StartsWith(text, "usb")) return TUsbDev{text}.portnum();
  if (entry.cutter) return kDiscoveredPortPrefix + entry.cutter->ip;
  return text;
}

std::string NotManuallyAddedMessage(const std::string& entry) {
  return "manually added ip address " + entry + " not manually added";
}

// --- the port list window's lists --------------------------------------------------------

TPortList::TPortList(TUsbList& usb, CutterDiscovery* discovery, std::vector<std::string>& manualports)
    : FUsb(usb), FDiscovery(discovery), FManualPorts(manualports) {}

void TPortList::RefreshButtonClick() {
  FUsb.usbenumerate();
  updatelist();
}

void TPortList::repoplist() {
  LanCB = {};
  if (!FDiscovery) return;
  for (const TKOVAEquipment& cutter : FDiscovery->list())
    LanCB.items.push_back({DiscoveredEntryText(cutter), cutter});
  if (!LanCB.items.empty()) LanCB.ItemIndex = 0;
}

void TPortList::SearchNetworks(orvex::stop_token searchStop) {
  if (FDiscovery) FDiscovery->FindCutters(std::move(searchStop));
}

void TPortList::updatelist() {
  if (searchOnUpdate && FDiscovery) FDiscovery->FindCutters(stop);
  repoplist();

  UsbDevCB = {};
  for (const TUsbDev& dev : FUsb.devices()) UsbDevCB.items.push_back({dev.friendly, std::nullopt});
  for (const TPortEntry& e : LanCB.items) {
    UsbDevCB.items.push_back(e);
    logout().AddToLog("Tusbdevform.updatelist:" + e.text, true, true);
  }
  for (const std::string& manual : FManualPorts) UsbDevCB.items.push_back({manual, std::nullopt});

  // The entry chosen last stays chosen while it is listed.
  const auto& items = UsbDevCB.items;
  if (!lastselected.empty()) {
    const auto kept =
        std::find_if(items.begin(), items.end(), [&](const TPortEntry& e) { return e.text == lastselected; });
    if (kept != items.end()) {
      usbdevcbChange(static_cast<std::size_t>(kept - items.begin()));
      return;
    }
  }
  if (!items.empty()) usbdevcbChange(0);
}

void TPortList::usbdevcbChange(std::size_t index) {
  if (index >= UsbDevCB.items.size()) return;
  UsbDevCB.ItemIndex = index;
  lastselected = UsbDevCB.items[index].text;
  lastdev = UsbDevCB.items[index].cutter;
}

std::string TPortList::DeviceCountText() const {
  return "found " + std::to_string(UsbDevCB.items.size()) + " devices";
}

bool TPortList::AddPortBtClick(const std::string& text) {
  FLastMessage.clear();
  if (!IsManualAddressText(text)) {
    FLastMessage = kBadManualAddressMessage;
    return false;
  }
  const std::string name = kManualPortPrefix + text;
  if (std::find(FManualPorts.begin(), FManualPorts.end(), name) != FManualPorts.end()) {
    FLastMessage = kDuplicateManualAddressMessage;
    return false;
  }
  FManualPorts.push_back(name);
  RefreshButtonClick();
  return true;
}

bool TPortList::DeleteManualPort(const std::string& entry) {
  FLastMessage.clear();
  bool removed = false;
  for (std::size_t i = FManualPorts.size(); i-- > 0;) {
    if (FManualPorts[i] != entry) continue;
    FManualPorts.erase(FManualPorts.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  if (!removed) FLastMessage = NotManuallyAddedMessage(entry);
  RefreshButtonClick();
  return removed;
}

bool TPortList::DeleteButtonClick() {
  const TPortEntry* selected = UsbDevCB.Selected();
  return DeleteManualPort(selected ? selected->text : std::string());
}

// --- the main window's list ------------------------------------------------------------------

void PortSelection::SetPortOne(TPortList& list, AppSettings& settings) {
  const std::string remembered = settings.FPrinter;
  list.RefreshButtonClick();

  PrinterCB = {};
  const std::size_t count = list.UsbDevCB.items.size();
  for (std::size_t i = 0; i < count; ++i) {
    PrinterCB.items.push_back(list.UsbDevCB.items[i]);
    if (list.UsbDevCB.items[i].text == remembered || count == 1) PrinterCB.ItemIndex = i;
  }
  PrinterCB.items.push_back({FILE_OUTPUT_PORT, std::nullopt});
  if (remembered == FILE_OUTPUT_PORT) PrinterCB.ItemIndex = count;
  if (!PrinterCB.ItemIndex && count > 0) {
    PrinterCB.ItemIndex = 0;
    list.usbdevcbChange(0);
  }
  PrinterCBChange(settings);
}

void PortSelection::PrinterCBChange(AppSettings& settings) {
  const TPortEntry* selected = PrinterCB.Selected();
  if (!selected) return;
  if (selected->text.empty()) {
    port.clear();
    return;
  }
  port = PortNameOfEntry(*selected);
  settings.FPrinter = selected->text;
}
