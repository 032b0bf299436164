/*
 * Builds the lists of ports a user picks from. UsbList matches a folder's entries against glob
 * patterns. PortListModel merges USB devices, discovered network cutters and manually added
 * addresses into one list and keeps the last chosen entry selected. PortSelection copies that list
 * into the main window's list, appends File Output, selects the remembered printer, and turns the
 * chosen entry into a port name. SetPortOne refreshes the model before it copies, so the main list
 * always shows a fresh enumeration.
 */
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

std::string UsbDev::PortNum() const {
  // Takes the text between the first '(' and the first ')': "Cutter (abc)" gives "abc". With no
  // parentheses, or ')' before '(', the whole friendly text is returned.
  const std::size_t open = friendly.find('(');
  const std::size_t close = friendly.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return friendly;
  return friendly.substr(open + 1, close - open - 1);
}

UsbList::UsbList(std::string folder, std::vector<std::string> patterns)
    : folder_(std::move(folder)), patterns_(std::move(patterns)) {}

UsbList::UsbList(std::string folder, std::string pattern)
    : UsbList(std::move(folder), std::vector<std::string>{std::move(pattern)}) {}

void UsbList::UsbEnumerate() {
  // The list is cleared first, so a folder that cannot be opened leaves no devices.
  devices_.clear();
  DIR* dir = ::opendir(folder_.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const auto matches = [&](const std::string& pattern) {
      return ::fnmatch(pattern.c_str(), entry->d_name, 0) == 0;
    };
    if (std::any_of(patterns_.begin(), patterns_.end(), matches)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // The names are sorted so the order does not depend on readdir.
  std::sort(names.begin(), names.end());
  // Joins with exactly one slash: "/dev" and "/dev/" both give "/dev/name", and an empty folder
  // gives the bare name.
  const std::string prefix = folder_.empty() || folder_.back() == '/' ? folder_ : folder_ + "/";
  for (const std::string& name : names) devices_.push_back({prefix + name});
}

// --- entries and names -------------------------------------------------------------------

std::vector<std::string> PortChoiceList::Texts() const {
  std::vector<std::string> texts;
  for (const PortEntry& e : items) texts.push_back(e.text);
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
  // The address part must be 7 to 15 characters of digits and dots with exactly three dots.
  if (text.size() < 7 || text.size() > 15) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return false;
  return std::count(text.begin(), text.end(), '.') == 3;
}

std::string DiscoveredEntryText(const KOVAEquipment& cutter) {
  return cutter.ip + kDiscoveredEntryGap + cutter.response;
}

// The order matters. Manual and /dev entries are already port names. "usb" entries yield their
// parenthesized part, and a discovered cutter yields its prefix plus IP. Empty and File Output
// give an empty port name.
std::string PortNameOfEntry(const PortEntry& entry) {
  const std::string& text = entry.text;
  if (text.empty() || text == kFileOutputPort) return {};
  if (StartsWith(text, kManualPortPrefix) || StartsWith(text, "/dev")) return text;
  if (StartsWith(text, "usb")) return UsbDev{text}.PortNum();
  if (entry.cutter) return kDiscoveredPortPrefix + entry.cutter->ip;
  return text;
}

std::string NotManuallyAddedMessage(const std::string& entry) {
  return "manually added ip address " + entry + " not manually added";
}

// --- the port list window's lists --------------------------------------------------------

PortListModel::PortListModel(UsbList& usb, CutterDiscovery* discovery, std::vector<std::string>& manualports)
    : usb_(usb), discovery_(discovery), manualPorts_(manualports) {}

void PortListModel::RefreshButtonClick() {
  usb_.UsbEnumerate();
  UpdateList();
}

// Rebuilt from the discovery's current list; the first cutter is selected when any exist.
void PortListModel::RePopList() {
  lanCb = {};
  if (!discovery_) return;
  for (const KOVAEquipment& cutter : discovery_->List())
    lanCb.items.push_back({DiscoveredEntryText(cutter), cutter});
  if (!lanCb.items.empty()) lanCb.itemIndex = 0;
}

void PortListModel::SearchNetworks(orvex::stop_token searchStop) {
  if (discovery_) discovery_->FindCutters(std::move(searchStop));
}

void PortListModel::UpdateList() {
  // Device entries come first, then discovered cutters, then manual ports.
  if (searchOnUpdate && discovery_) discovery_->FindCutters(stop);
  RePopList();

  usbDevCb = {};
  for (const UsbDev& dev : usb_.Devices()) usbDevCb.items.push_back({dev.friendly, std::nullopt});
  for (const PortEntry& e : lanCb.items) {
    usbDevCb.items.push_back(e);
    Logout().AddToLog("Tusbdevform.updatelist:" + e.text, true, true);
  }
  for (const std::string& manual : manualPorts_) usbDevCb.items.push_back({manual, std::nullopt});

  // The entry chosen last stays chosen while it is listed.
  const auto& items = usbDevCb.items;
  // The last chosen text is reselected wherever it now sits. Otherwise the first entry is chosen.
  // An empty list leaves lastselected unchanged.
  if (!lastselected.empty()) {
    const auto kept =
        std::find_if(items.begin(), items.end(), [&](const PortEntry& e) { return e.text == lastselected; });
    if (kept != items.end()) {
      UsbDevCbChange(static_cast<std::size_t>(kept - items.begin()));
      return;
    }
  }
  if (!items.empty()) UsbDevCbChange(0);
}

void PortListModel::UsbDevCbChange(std::size_t index) {
  // An out-of-range index is ignored. Otherwise both the text and the cutter, if any, are
  // remembered.
  if (index >= usbDevCb.items.size()) return;
  usbDevCb.itemIndex = index;
  lastselected = usbDevCb.items[index].text;
  lastdev = usbDevCb.items[index].cutter;
}

std::string PortListModel::DeviceCountText() const {
  return "found " + std::to_string(usbDevCb.items.size()) + " devices";
}

bool PortListModel::AddPortBtClick(const std::string& text) {
  // Cleared first, so lastMessage_ only tells about this call. On success the whole list is
  // refreshed, USB included.
  lastMessage_.clear();
  if (!IsManualAddressText(text)) {
    lastMessage_ = kBadManualAddressMessage;
    return false;
  }
  const std::string name = kManualPortPrefix + text;
  if (std::find(manualPorts_.begin(), manualPorts_.end(), name) != manualPorts_.end()) {
    lastMessage_ = kDuplicateManualAddressMessage;
    return false;
  }
  manualPorts_.push_back(name);
  RefreshButtonClick();
  return true;
}

bool PortListModel::DeleteManualPort(const std::string& entry) {
  lastMessage_.clear();
  bool removed = false;
  // Walks backwards so that erasing does not shift entries not yet visited. Every copy of entry is
  // removed.
  for (std::size_t i = manualPorts_.size(); i-- > 0;) {
    if (manualPorts_[i] != entry) continue;
    manualPorts_.erase(manualPorts_.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  if (!removed) lastMessage_ = NotManuallyAddedMessage(entry);
  RefreshButtonClick();
  return removed;
}

bool PortListModel::DeleteButtonClick() {
  const PortEntry* selected = usbDevCb.Selected();
  // With nothing selected the empty text matches no manual port, and the not-added message is set.
  return DeleteManualPort(selected ? selected->text : std::string());
}

// --- the main window's list ------------------------------------------------------------------

void PortSelection::SetPortOne(PortListModel& list, AppSettings& settings) {
  const std::string remembered = settings.printer;
  list.RefreshButtonClick();

  printerCb = {};
  const std::size_t count = list.usbDevCb.items.size();
  for (std::size_t i = 0; i < count; ++i) {
    printerCb.items.push_back(list.usbDevCb.items[i]);
    // Matches by text; a later match overrides an earlier one. With exactly one device, that
    // device is chosen whatever was remembered.
    if (list.usbDevCb.items[i].text == remembered || count == 1) printerCb.itemIndex = i;
  }
  printerCb.items.push_back({kFileOutputPort, std::nullopt});
  // File Output sits at index count, after the devices.
  if (remembered == kFileOutputPort) printerCb.itemIndex = count;
  // When nothing was chosen and devices exist, the first device is chosen in both lists.
  if (!printerCb.itemIndex && count > 0) {
    printerCb.itemIndex = 0;
    list.UsbDevCbChange(0);
  }
  PrinterCBChange(settings);
}

// Sets port and the in-memory printer name without saving them. An empty entry text clears port
// and leaves the printer name alone. File Output gives an empty port.
void PortSelection::PrinterCBChange(AppSettings& settings) {
  const PortEntry* selected = printerCb.Selected();
  if (!selected) return;
  if (selected->text.empty()) {
    port.clear();
    return;
  }
  port = PortNameOfEntry(*selected);
  settings.printer = selected->text;
}
