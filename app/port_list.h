#pragma once
// The list of places a cut can go: USB serial cutters found as device files,
// cutters found on the networks, addresses the user entered by hand, and
// "File Output". The port list window shows the master list (UsbDevCB) with
// the discovered cutters (LanCB); the main window's list (PrinterCB) mirrors
// it and adds "File Output". A chosen entry becomes the port name the output
// port router understands:
//
//   /dev/cu.usbmodem1411          -> itself (a serial device)
//   lan192.168.1.20               -> itself (entered by hand)
//   192.168.1.50   KOVA CUTTER    -> Lan192.168.1.50 (a discovered cutter)
//
// Every list is rebuilt, never edited in place. Each entry carries the
// cutter record it stands for, so the port that is opened always follows the
// entry that is chosen, whatever was refreshed meanwhile.
//
// Threads: one thread at a time (the window's, or a worker that refreshes the list).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "comm/lan/cutter_discovery.h"
#include "settings/platform.h"
#include "settings/stop_token.h"

class AppSettings;

inline constexpr const char* kUsbDeviceFolder = "/dev";
inline constexpr const char* kUsbDevicePattern = "cu.usbmodem*";
// Texts shown by the port list.
inline constexpr const char* kBadManualAddressMessage = "Manually added ip address is not in correct format";
inline constexpr const char* kDuplicateManualAddressMessage =
    "This manually added ip address has already been added";
inline constexpr const char* kManualPortPrefix = "lan";
inline constexpr const char* kDiscoveredPortPrefix = "Lan";
// Between a discovered cutter's address and its reply text in the lists.
inline constexpr const char* kDiscoveredEntryGap = "   ";

// One USB serial device.
class UsbDev {
 public:
  std::string friendly;  // the full device path
  // The text between the first "(" and the first ")" of friendly when both
  // are there (in that order), otherwise friendly itself.
  std::string PortNum() const;
};

// The USB serial devices: every entry of a folder whose name matches one of
// the shell patterns ("/dev" and SerialDevicePatterns() unless told otherwise).
class UsbList {
 public:
  explicit UsbList(std::string folder = kUsbDeviceFolder,
                   std::vector<std::string> patterns = SerialDevicePatterns());
  UsbList(std::string folder, std::string pattern);
  // Refills the list, sorted by name, each device once. A folder that cannot
  // be read gives an empty list.
  void UsbEnumerate();
  const std::vector<UsbDev>& Devices() const { return devices_; }
  std::size_t Count() const { return devices_.size(); }

 private:
  std::string folder_;
  std::vector<std::string> patterns_;
  std::vector<UsbDev> devices_;
};

// One entry of a drop-down list of ports.
struct PortEntry {
  std::string text;
  std::optional<KOVAEquipment> cutter;  // the discovered cutter it stands for
};

// A drop-down list: its entries and the selected one.
struct PortChoiceList {
  std::vector<PortEntry> items;
  std::optional<std::size_t> itemIndex;

  const PortEntry* Selected() const {
    return itemIndex && *itemIndex < items.size() ? &items[*itemIndex] : nullptr;
  }
  std::vector<std::string> Texts() const;
};

// "lan" + text when text is a manual address: 7 to 15 characters, only the
// digits 0 to 9 and full stops, exactly three full stops (the parts are not
// range-checked, as cutters may be reached through odd set-ups), optionally
// followed by ":PORT" with PORT 1..65535.
bool IsManualAddressText(const std::string& text);
// The list entry of a discovered cutter: ip + three blanks + reply.
std::string DiscoveredEntryText(const KOVAEquipment& cutter);
// The router's port name for a list entry: device paths and "lan" entries
// are themselves; "usb..." entries their PortNum; a discovered cutter "Lan" +
// its address; "File Output" and an empty entry nothing; any other text is
// taken as a port name as it stands.
std::string PortNameOfEntry(const PortEntry& entry);
// "manually added ip address " + entry + " not manually added".
std::string NotManuallyAddedMessage(const std::string& entry);

// The port list window's lists and their rules, without the window.
class PortListModel {
 public:
  // usb and manualports are the window's sources (kept by reference);
  // discovery may be nullptr (no network search).
  PortListModel(UsbList& usb, CutterDiscovery* discovery, std::vector<std::string>& manualports);

  // RefreshButtonClick: enumerate the USB devices, then UpdateList.
  void RefreshButtonClick();
  // Searches the networks (when searchOnUpdate and a discovery object is
  // given), rebuilds LanCB and then UsbDevCB: USB devices, discovered
  // cutters (each logged as "Tusbdevform.UpdateList:" + entry), manual
  // addresses. Keeps the entry last chosen when it is still listed,
  // otherwise selects the first.
  void UpdateList();
  // Rebuilds LanCB from the discovery object's list.
  void RePopList();
  // The network search of UpdateList alone (nothing without a discovery
  // object). The one part that may run on a worker thread, while the
  // user-interface thread leaves the discovery object alone; then
  // UpdateList with searchOnUpdate off shows what it found.
  void SearchNetworks(orvex::stop_token searchStop);
  // The user chose entry index of UsbDevCB.
  void UsbDevCbChange(std::size_t index);
  // "found " + number of entries + " devices".
  std::string DeviceCountText() const;

  // Removes every manual address equal to entry (from the last to the
  // first) and refreshes; when none was removed LastMessage() is
  // NotManuallyAddedMessage and it returns false.
  bool DeleteManualPort(const std::string& entry);
  // Adds "lan" + text to the manual addresses and refreshes. A malformed or
  // duplicate address changes nothing, returns false and leaves its message
  // in LastMessage().
  bool AddPortBtClick(const std::string& text);
  // The message for the user from the last add or delete; empty when none.
  const std::string& LastMessage() const { return lastMessage_; }
  // DeleteManualPort for the selected entry of UsbDevCB.
  bool DeleteButtonClick();

  PortChoiceList usbDevCb;
  PortChoiceList lanCb;
  std::string lastselected;
  std::optional<KOVAEquipment> lastdev;
  bool searchOnUpdate = true;
  // Ends a network search early (UpdateList); may stay empty.
  orvex::stop_token stop;

 private:
  std::string lastMessage_;
  UsbList& usb_;
  CutterDiscovery* discovery_;
  std::vector<std::string>& manualPorts_;
};

// The main window's list of ports (PrinterCB) and the port name it selects.
class PortSelection {
 public:
  // SetPortOne: refreshes list, mirrors its entries and appends "File
  // Output"; selects the entry named like the settings' printer name, the
  // only device when there is just one, else the first (nothing when the
  // master list is empty and the saved name is not "File Output"); then
  // derives the port name as PrinterCBChange does.
  void SetPortOne(PortListModel& list, AppSettings& settings);
  // PrinterCBChange: derives the port name from the selected entry and
  // stores the entry as the settings' printer name. With no entry selected
  // nothing changes. The caller closes any open port afterwards.
  void PrinterCBChange(AppSettings& settings);

  PortChoiceList printerCb;
  // The port name to open (OpenOutputPort); empty for "File Output" or no choice.
  std::string port;
};
