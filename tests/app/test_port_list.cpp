// The port list: USB devices found in a folder, discovered cutters and manual
// addresses in the main window's order, manual address rules and messages,
// port names of entries, and opening and closing the output port.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/port_list.h"
#include "comm/ports/port_factory.h"
#include "geometry/utils.h"
#include "settings/app_settings.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "support/temp_dir.h"
#include "tests/comm/pty_cutter.h"

using namespace std::chrono_literals;

namespace {

// Fixture for the port list. UsbList scans devices_ with kUsbDevicePattern, and CutterDiscovery
// has no one to query, so cutters appear only through Discovered. list_ reads
// settings_.manualports, and the delete test relies on list_ seeing later assignments to that
// vector. log_ precedes logScope_, and settings_ precedes list_, because members are built in
// declaration order.
class PortList : public ::testing::Test {
 protected:
  // Creates device files named names in the device folder.
  void Devices(const std::vector<std::string>& names) {
    // Empty files are enough, because enumeration looks only at file names in the folder.
    for (const std::string& n : names) WriteWholeFile(devices_.File(n), "");
  }
  // A cutter that answered the discovery query.
  void Discovered(const std::string& ip, const std::string& reply) {
    // DoUDPRead handles the reply as if it came from ip on the reply port.
    lan_.DoUDPRead(reply, ip, kDiscoveryReplyPort);
  }

  TempDir dir_;
  TempDir devices_;
  LogOutput log_{dir_.Path().string(), "ports"};
  LogScope logScope_{log_};
  AppSettings settings_{dir_.File("settings.ini")};
  UsbList usb_{devices_.Path().string(), kUsbDevicePattern};
  CutterDiscovery lan_{{}, kDiscoveryReplyPort};  // queries nobody
  PortListModel list_{usb_, &lan_, settings_.manualports};

  // A refresh must not run a search. The discovered-cutter test shows that a search can drop
  // cutters fed in through Discovered.
  void SetUp() override { list_.searchOnUpdate = false; }
};

}  // namespace

// Names that do not match the pattern (tty.usbmodem1, cu.Bluetooth) are skipped. The rest sort as
// plain strings, so cu.usbmodem14 comes before cu.usbmodem2, since '1' < '2' at the first
// differing character. friendly holds the full path.
TEST_F(PortList, EnumeratesMatchingDeviceFilesSortedWithTheirFullPath) {
  Devices({"cu.usbmodem2", "tty.usbmodem1", "cu.usbmodem14", "cu.Bluetooth"});
  usb_.UsbEnumerate();
  std::vector<std::string> paths;
  for (const UsbDev& d : usb_.Devices()) paths.push_back(d.friendly);
  EXPECT_EQ(paths, (std::vector<std::string>{devices_.File("cu.usbmodem14"), devices_.File("cu.usbmodem2")}));

  // A folder that does not exist yields an empty list rather than an error.
  UsbList missing(dir_.File("no such folder"), kUsbDevicePattern);
  missing.UsbEnumerate();
  EXPECT_EQ(missing.Count(), 0u);
}

#ifdef __linux__
// The Linux defaults skip ttyS0 and a bare tty, but accept ttyACM with no digits. The results
// still sort as plain strings, so the usbmodem device comes first.
TEST_F(PortList, OnLinuxTheDefaultPatternsAlsoFindAcmAndUsbSerialDevices) {
  Devices({"ttyUSB1", "cu.usbmodem2", "ttyS0", "ttyACM0", "tty", "ttyACM"});
  UsbList defaults{devices_.Path().string()};
  defaults.UsbEnumerate();
  std::vector<std::string> paths;
  for (const UsbDev& d : defaults.Devices()) paths.push_back(d.friendly);
  EXPECT_EQ(paths, (std::vector<std::string>{devices_.File("cu.usbmodem2"), devices_.File("ttyACM"),
                                             devices_.File("ttyACM0"), devices_.File("ttyUSB1")}));
}
#endif

// PortNum returns the text inside the parentheses, or the whole text when there are none or when
// ")" comes before "(". PortNameOfEntry returns "Lan" plus the address for a discovered cutter,
// the bracketed path for a named device, and an empty string for File Output or empty text.
TEST(PortNames, PortnumAndTheRoutersNameOfEachKindOfEntry) {
  EXPECT_EQ(UsbDev{"usbmodem (/dev/cu.usbmodem1)"}.PortNum(), "/dev/cu.usbmodem1");
  EXPECT_EQ(UsbDev{"/dev/cu.usbmodem1"}.PortNum(), "/dev/cu.usbmodem1");
  EXPECT_EQ(UsbDev{"odd ) order ("}.PortNum(), "odd ) order (");

  const KOVAEquipment cutter{"192.168.1.50", "KOVA CUTTER"};
  struct Case {
    PortEntry entry;
    const char* port;
  };
  const Case cases[] = {
      {{"/dev/cu.usbmodem1411", {}}, "/dev/cu.usbmodem1411"},
      {{"lan192.168.1.20", {}}, "lan192.168.1.20"},
      {{DiscoveredEntryText(cutter), cutter}, "Lan192.168.1.50"},
      {{"usb cutter (/dev/cu.usbmodem9)", {}}, "/dev/cu.usbmodem9"},
      {{"File Output", {}}, ""},
      {{"", {}}, ""},
      {{"none", {}}, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(PortNameOfEntry(c.entry), c.port) << c.entry.text;
  // The displayed text of a discovered cutter is its address, three spaces, then its reply.
  EXPECT_EQ(DiscoveredEntryText(cutter), "192.168.1.50   KOVA CUTTER");
}

TEST(ManualAddresses, FormatRule) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"192.168.1.2", true},    {"999.999.999.9", true}, {"1.2.3.4", true},
      {"1.2.3", false},         {"1.2.3.4.5", false},    {"192.168.001.0020", false},
      {"10.0.0.a", false},      {"1.2.34", false},       {"", false},
      {"...1234", true},        {" 1.2.3.4", false},     {"1.2.3.4 ", false},
      {"127.0.0.1:2323", true}, {"1.2.3.4:65535", true}, {"1.2.3.4:0", false},
      {"1.2.3.4:65536", false}, {"1.2.3.4:", false},     {"1.2.3.4:23x", false},
      {"1.2.3.4\n", false},     {"1.2.3.4\r", false},    {"1.2.\n3.4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsManualAddressText(c.text), c.accepted) << '"' << c.text << '"';
  // The string's length is 8, so it keeps the trailing NUL. A check that stopped at the first NUL
  // would accept it.
  EXPECT_FALSE(IsManualAddressText(std::string("1.2.3.4\0", 8)));
}

// An accepted address is stored with a "lan" prefix, and the list is refreshed at once. A
// duplicate or malformed address returns false, sets LastMessage and leaves the settings
// unchanged.
TEST_F(PortList, AddingAndDeletingManualAddressesWithTheirMessages) {
  EXPECT_TRUE(list_.AddPortBtClick("192.168.1.2"));
  EXPECT_EQ(settings_.manualports, std::vector<std::string>{"lan192.168.1.2"});
  EXPECT_EQ(list_.usbDevCb.Texts(), std::vector<std::string>{"lan192.168.1.2"});  // refreshed

  EXPECT_TRUE(list_.LastMessage().empty());
  EXPECT_FALSE(list_.AddPortBtClick("192.168.1.2"));
  EXPECT_EQ(list_.LastMessage(), kDuplicateManualAddressMessage);
  EXPECT_FALSE(list_.AddPortBtClick("1.2.3"));
  EXPECT_EQ(list_.LastMessage(), kBadManualAddressMessage);
  EXPECT_EQ(settings_.manualports.size(), 1u);

  // Every copy of the selected entry goes; a device path is not a manual address.
  settings_.manualports = {"lan10.0.0.1", "lan10.0.0.2", "lan10.0.0.1"};
  // After the refresh the device sits at index 0 and the manual entries at 1 to 3. Deleting index
  // 1 removes both copies of its text.
  Devices({"cu.usbmodem1"});
  list_.RefreshButtonClick();
  list_.UsbDevCbChange(1);
  EXPECT_TRUE(list_.DeleteButtonClick());
  EXPECT_EQ(settings_.manualports, std::vector<std::string>{"lan10.0.0.2"});
  list_.UsbDevCbChange(0);
  // A device path is not in manualports, so deleting it is refused and the message names the path.
  EXPECT_FALSE(list_.DeleteButtonClick());
  EXPECT_EQ(list_.LastMessage(),
            "manually added ip address " + devices_.File("cu.usbmodem1") + " not manually added");
  EXPECT_EQ(settings_.manualports, std::vector<std::string>{"lan10.0.0.2"});
}

// The order is devices, then discovered cutters, then manual addresses, so the count is 1 + 2 + 1
// = 4. lanCb holds only the cutters. The first entry is selected, and each entry's text is logged
// under the updatelist name.
TEST_F(PortList, UpdatelistOrdersDevicesCuttersManualAddressesAndKeepsTheChoice) {
  Devices({"cu.usbmodem1"});
  Discovered("192.168.1.50", "KOVA CUTTER");
  Discovered("192.168.1.51", "KOVA OTHER");
  settings_.manualports = {"lan10.0.0.9"};
  list_.RefreshButtonClick();

  EXPECT_EQ(list_.usbDevCb.Texts(),
            (std::vector<std::string>{devices_.File("cu.usbmodem1"), "192.168.1.50   KOVA CUTTER",
                                      "192.168.1.51   KOVA OTHER", "lan10.0.0.9"}));
  EXPECT_EQ(list_.lanCb.Texts(),
            (std::vector<std::string>{"192.168.1.50   KOVA CUTTER", "192.168.1.51   KOVA OTHER"}));
  EXPECT_EQ(list_.DeviceCountText(), "found 4 devices");
  EXPECT_EQ(list_.usbDevCb.itemIndex, 0u);
  EXPECT_NE(ReadWholeFile(log_.Current()).find("Tusbdevform.updatelist:192.168.1.51   KOVA OTHER"),
            std::string::npos);

  // Selecting the second cutter stores its discovery record in lastdev and its text in
  // lastselected. The refresh then finds that text again at index 2 and keeps it selected.
  list_.UsbDevCbChange(2);
  ASSERT_TRUE(list_.lastdev);
  EXPECT_EQ(list_.lastdev->ip, "192.168.1.51");
  list_.RefreshButtonClick();
  EXPECT_EQ(list_.usbDevCb.itemIndex, 2u);
  EXPECT_EQ(list_.lastselected, "192.168.1.51   KOVA OTHER");
}

// printerCb copies the master list and appends File Output. A saved port that is found is
// selected; otherwise the first entry is selected, or nothing at all when the list is empty. The
// File Output case selects index 2, right after the two devices.
TEST_F(PortList, MainListMirrorsTheMasterListAndSelectsTheSavedPort) {
  struct Case {
    const char* what;
    std::vector<std::string> devices;
    std::string saved;
    std::optional<std::size_t> selected;
  };
  const Case cases[] = {
      {"two devices, saved the second", {"cu.usbmodem1", "cu.usbmodem2"}, "cu.usbmodem2", 1},
      {"one device, nothing saved", {"cu.usbmodem1"}, "", 0},
      {"nothing at all", {}, "", std::nullopt},
      {"saved File Output", {"cu.usbmodem1", "cu.usbmodem2"}, "File Output", 2},
      {"saved port gone", {"cu.usbmodem1", "cu.usbmodem2"}, "cu.usbmodem7", 0},
  };
  for (const Case& c : cases) {
    TempDir folder;
    for (const std::string& n : c.devices) WriteWholeFile(folder.File(n), "");
    UsbList found(folder.Path().string(), kUsbDevicePattern);
    // A null discovery gives a list with no cutter entries.
    PortListModel master(found, nullptr, settings_.manualports);
    // Device names are saved as full paths, while an empty name and File Output are saved as they
    // are.
    settings_.printer = c.saved == "" || c.saved == "File Output" ? c.saved : folder.File(c.saved);
    PortSelection choice;
    choice.SetPortOne(master, settings_);

    std::vector<std::string> expected;
    for (const std::string& n : c.devices) expected.push_back(folder.File(n));
    expected.push_back("File Output");
    EXPECT_EQ(choice.printerCb.Texts(), expected) << c.what;
    EXPECT_EQ(choice.printerCb.itemIndex, c.selected) << c.what;
    // Only a device entry sets port and rewrites settings_.printer. In the "saved port gone" case,
    // settings_.printer becomes the first device. File Output and an empty list leave port empty.
    if (c.selected && *c.selected < c.devices.size()) {
      EXPECT_EQ(choice.port, expected[*c.selected]) << c.what;
      EXPECT_EQ(settings_.printer, expected[*c.selected]) << c.what;
    } else {
      EXPECT_EQ(choice.port, "") << c.what;
    }
  }
}

// The discovered cutter's entry opens as "Lan" plus its address.
TEST_F(PortList, ADiscoveredCutterOpensAsLanWithItsAddress) {
  Discovered("192.168.1.50", "KOVA CUTTER");
  settings_.printer = "192.168.1.50   KOVA CUTTER";
  PortSelection choice;
  choice.SetPortOne(list_, settings_);
  EXPECT_EQ(choice.printerCb.itemIndex, 0u);
  EXPECT_EQ(choice.port, "Lan192.168.1.50");

  // The entry keeps its record: a later search that forgets the cutter does
  // not change the port the chosen entry opens.
  lan_.FindCutters();
  // PrinterCBChange takes the port from the equipment record stored in the selected entry, not
  // from the discovery list that FindCutters just emptied.
  choice.PrinterCBChange(settings_);
  EXPECT_EQ(choice.port, "Lan192.168.1.50");
}

// --- opening ------------------------------------------------------------------------------

namespace {

// lines_ and linesLock_ are handed to the serial display, and the log records open messages.
class PortOpening : public ::testing::Test {
 protected:
  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "opening"};
  LogScope logScope_{log_};
  PortOptions options_;
  std::vector<std::string> lines_{"first", "second", "third"};
  std::mutex linesLock_;
};

}  // namespace

TEST_F(PortOpening, AnOpenedSerialPortIsConfiguredForTheCut) {
  PtyCutter cutter;
  options_.display = SerialDisplay{&lines_, &linesLock_, nullptr};
  // PtyCutter supplies a pseudo-terminal slave path, so a real serial port opens without hardware.
  PortOpenResult opened = OpenOutputPort(cutter.SlavePath(), options_);
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  ASSERT_EQ((*opened.value)->Kind(), PkSerial);
  Serial& port = static_cast<SerialDevicePort&>(**opened.value).Engine();
  EXPECT_TRUE(port.OpenOk());
  // These are the defaults when options_ sets only a display: a 3000 ms read timeout, 40 lines,
  // and echo and both logs off.
  EXPECT_EQ(port.ReadTimeout(), std::chrono::milliseconds(3000));
  EXPECT_EQ(port.MaxLines(), 40);
  EXPECT_EQ(port.Memo(), &lines_);
  EXPECT_EQ(port.Cursor().y, 2);
  EXPECT_EQ(port.Cursor().x, 1);
  EXPECT_FALSE(port.Echo() || port.Log() || port.CharLog());

  // A longer read timeout in options_ reaches the port unchanged.
  options_.readTimeout = std::chrono::minutes(20);  // with a request sender
  opened = OpenOutputPort(cutter.SlavePath(), options_);
  ASSERT_TRUE(opened.IsOk()) << opened.result.message;
  EXPECT_EQ(static_cast<SerialDevicePort&>(**opened.value).Engine().ReadTimeout(), std::chrono::minutes(20));
  EXPECT_NE(ReadWholeFile(log_.Current()).find("TMainFrm.Open Menu Click"), std::string::npos);
}

// The open is retried every 50 ms until 300 ms have passed. The message gives that limit in
// seconds (300 ms becomes 0.3 s) along with the open failure. The 3 s bound shows the wait does
// end.
TEST_F(PortOpening, APortThatNeverOpensIsGivenUpAfterTheTimeoutWithTheReason) {
  const std::string name = dir_.File("no such device");
  options_.openTimeout = 300ms;
  options_.retryInterval = 50ms;
  const auto start = std::chrono::steady_clock::now();
  const PortOpenResult opened = OpenOutputPort(name, options_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_FALSE(opened.IsOk());
  EXPECT_EQ(opened.result.status, ResultStatus::Failed);
  EXPECT_NE(opened.result.message.find("did not open within 0.3 s"), std::string::npos)
      << opened.result.message;
  EXPECT_NE(opened.result.message.find("Unable to open port " + name), std::string::npos);
}

TEST_F(PortOpening, TheWaitEndsWhenStoppedFromAnotherThread) {
  // With no openTimeout, the retries go on until the token is stopped.
  options_.retryInterval = 20ms;  // and no time-out: only the stop ends the wait
  orvex::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  // The stopper requests a stop after 100 ms. The result is Canceled rather than Failed, and join
  // comes before the checks.
  const PortOpenResult opened = OpenOutputPort(dir_.File("no such device"), options_, stop.get_token());
  stopper.join();
  EXPECT_FALSE(opened.IsOk());
  EXPECT_EQ(opened.result.status, ResultStatus::Canceled);
  EXPECT_NE(opened.result.message.find("canceled while waiting"), std::string::npos);
}
