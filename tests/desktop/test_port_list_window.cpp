// The port list window through its real widgets: the manual address rules
// (accept, refuse, duplicate, delete), a network search on loopback that
// fills the lists without blocking the window, and closing during a search.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "comm/sim_process.h"
#include "desktop/dialog_test_support.h"
#include "desktop/lan_select_form.h"
#include "desktop/port_list_window.h"
#include "settings/app_settings.h"
#include "settings/log.h"
#include "support/loopback_udp.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Each test builds its own PortListModel from usb_ and settings_.manualports, then a
// PortListWindow over it. Added and deleted addresses are written back into settings_.manualports,
// which the tests read.
class PortListWindowTest : public ::testing::Test {
 protected:
  // An empty file in the devices folder is the one device usb_ lists, so device_ leads every
  // Entries() result.
  void SetUp() override { WriteWholeFile(devices_.File("ttyACM0"), ""); }

  // The window's messages go to messages.
  void Record(PortListWindow& w) {
    w.showMessage = [this](const QString& text) { messages_.push_back(text.toStdString()); };
  }
  template <class W>
  static W* Control(PortListWindow& w, const char* name) {
    // Controls are found by object name, and a missing one fails the test with its name.
    W* control = w.findChild<W*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  static std::vector<std::string> Entries(PortListWindow& w) {
    std::vector<std::string> texts;
    auto* box = Control<QComboBox>(w, "UsbDevCB");
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
    return texts;
  }
  static void AddAddress(PortListWindow& w, const QString& text) {
    Control<QLineEdit>(w, "AddPortTB")->setText(text);
    Control<QPushButton>(w, "AddPortBt")->click();
  }
  static void Choose(PortListWindow& w, const std::string& entry) {
    auto* box = Control<QComboBox>(w, "UsbDevCB");
    const int index = box->findText(QString::fromStdString(entry));
    ASSERT_GE(index, 0) << entry;
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice. The
    // window acts on activated, so it is emitted here.
    emit box->activated(index);  // as a user's choice
  }
  // Lets the window's event loop run until done() or the limit.
  static bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // processEvents runs at most 10 ms per pass, so the limit is checked often. The steady clock
    // is not moved by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  // Members are built in order of declaration: dir_ and devices_ come first because log_,
  // settings_, usb_ and device_ use them.
  TempDir dir_;
  TempDir devices_;
  LogOutput log_{dir_.Path().string(), "ports"};
  LogScope logScope_{log_};
  std::vector<std::string> messages_;  // what the window showed
  AppSettings settings_{dir_.File("settings.ini"), ScreenSize{1920, 1080}};
  UsbList usb_{devices_.Path().string()};
  std::string device_ = devices_.File("ttyACM0");
};

}  // namespace

TEST_F(PortListWindowTest, ManualAddressesAreCheckedBeforeTheyReachTheSettings) {
  struct Case {
    QString typed;
    const char* message;  // nullptr: accepted as "lan" + typed
  };
  const char* bad = kBadManualAddressMessage;
  // The cases run in order against one window, so the last one finds the first already stored and
  // is refused as a duplicate.
  const Case cases[] = {
      {"192.168.1.2", nullptr},
      {"999.999.999.9", nullptr},  // the parts are not range-checked
      {"1.2.3", bad},
      {"1.2.3.4.5", bad},
      {"192.168.001.0020", bad},  // 16 characters
      {"10.0.0.a", bad},
      {"", bad},
      {" 1.2.3.4", bad},
      {"1.2.3.4\n", bad},
      {QString("1.2.3.4") + QChar(u'\0'), bad},
      {"1.2.3.4/", bad},
      {"192.168.1.2", kDuplicateManualAddressMessage},
  };
  PortListModel list(usb_, nullptr, settings_.manualports);
  PortListWindow w(list);
  Record(w);
  std::vector<std::string> stored;
  for (const Case& c : cases) {
    messages_.clear();
    AddAddress(w, c.typed);
    // stored holds every address accepted so far. After each case the settings must equal it
    // exactly, so a refused address changes nothing.
    if (!c.message) stored.push_back("lan" + c.typed.toStdString());
    EXPECT_EQ(messages_, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
        << c.typed.toStdString();
    EXPECT_EQ(settings_.manualports, stored) << c.typed.toStdString();
  }
  // One device plus the two accepted addresses gives three entries, hence "found 3 devices".
  std::vector<std::string> shown{device_};
  shown.insert(shown.end(), stored.begin(), stored.end());
  EXPECT_EQ(Entries(w), shown);
  EXPECT_EQ(Control<QLabel>(w, "DeviceCountLabel")->text(), "found 3 devices");
}

TEST_F(PortListWindowTest, DeleteRemovesOnlyTheSelectedManualAddress) {
  // The repeated address makes four devices, counting the one file device.
  settings_.manualports = {"lan10.0.0.1", "lan10.0.0.2", "lan10.0.0.1"};
  PortListModel list(usb_, nullptr, settings_.manualports);
  PortListWindow w(list);
  Record(w);
  EXPECT_EQ(Control<QLabel>(w, "DeviceCountLabel")->text(), "found 4 devices");

  Choose(w, "lan10.0.0.1");
  Control<QPushButton>(w, "DeleteButton")->click();
  EXPECT_EQ(settings_.manualports, std::vector<std::string>{"lan10.0.0.2"});
  EXPECT_EQ(Entries(w), (std::vector<std::string>{device_, "lan10.0.0.2"}));
  EXPECT_TRUE(messages_.empty());

  // The file device was not typed in, so Delete refuses it with a message and the settings stay as
  // they were.
  Choose(w, device_);
  Control<QPushButton>(w, "DeleteButton")->click();
  EXPECT_EQ(messages_, std::vector<std::string>{NotManuallyAddedMessage(device_)});
  EXPECT_EQ(settings_.manualports, std::vector<std::string>{"lan10.0.0.2"});
  EXPECT_EQ(Control<QLabel>(w, "DeviceCountLabel")->text(), "found 2 devices");
}

TEST_F(PortListWindowTest, OkAndCancelAreTheWindowsAnswer) {
  PortListModel list(usb_, nullptr, settings_.manualports);
  for (const char* button : {"OKButton", "CancelButton"}) {
    // The zero-delay timer fires once ShowPortListWindow's modal loop runs. It finds the window as
    // the active modal widget and clicks the button, and ShowPortListWindow returns true only for
    // OK.
    QTimer::singleShot(0, [button] {
      auto* w = qobject_cast<PortListWindow*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      w->findChild<QPushButton*>(button)->click();
    });
    EXPECT_EQ(ShowPortListWindow(nullptr, list), std::string(button) == "OKButton") << button;
  }
}

#ifdef ORVEX_SIM_PATH
TEST_F(PortListWindowTest, RefreshFindsTheSimulatorOnLoopbackWithoutBlockingTheWindow) {
  // Port 0 lets the system choose each port. The reply text is what the search later shows after
  // the address.
  SimProcess sim({"--port", "0", "--udp-port", "0", "--reply-port", "0", "--reply", "KOVA orvex-cutter-sim"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  CutterDiscovery lan({{"127.0.0.1", static_cast<std::uint16_t>(sim.UdpPort())}},
                      static_cast<std::uint16_t>(sim.ReplyPort()));
  // A 50 ms round keeps the search short.
  lan.SetRoundWait(50ms, 0ms);
  settings_.manualports = {"lan192.168.1.20"};
  PortListModel list(usb_, &lan, settings_.manualports);
  PortListWindow w(list);
  Record(w);
  EXPECT_EQ(Entries(w), (std::vector<std::string>{device_, "lan192.168.1.20"}));

  Control<QPushButton>(w, "RefreshButton")->click();
  // Right after the click the search is still running and Refresh is disabled, so the click
  // returned without waiting for the search.
  EXPECT_TRUE(w.Searching());
  EXPECT_FALSE(Control<QPushButton>(w, "RefreshButton")->isEnabled());
  ASSERT_TRUE(Await([&] { return !w.Searching(); })) << sim.AllLines();

  // A found cutter's entry is its address, three spaces, then its reply text. It is listed between
  // the device and the manual address, making three devices.
  const std::string found = "127.0.0.1   KOVA orvex-cutter-sim";
  EXPECT_EQ(Entries(w), (std::vector<std::string>{device_, found, "lan192.168.1.20"}));
  EXPECT_EQ(Control<QLabel>(w, "DeviceCountLabel")->text(), "found 3 devices");
  EXPECT_TRUE(Control<QPushButton>(w, "RefreshButton")->isEnabled());
  QComboBox* lanCB = w.LanSelect().LanCB();
  ASSERT_EQ(lanCB->count(), 1);
  EXPECT_EQ(lanCB->itemText(0).toStdString(), found);
  EXPECT_FALSE(w.LanSelect().isVisible());

  // Choosing the cutter makes it the model's choice, with its record.
  Choose(w, found);
  ASSERT_TRUE(list.lastdev);
  // The port name taken from the entry is "Lan" plus the address, with a capital L, unlike the
  // lowercase prefix of manual entries.
  EXPECT_EQ(PortNameOfEntry(*list.usbDevCb.Selected()), "Lan127.0.0.1");

  for (const std::string& problem : LayoutProblems(w)) ADD_FAILURE() << problem;
  SaveScreenshot(w, "port_list_window");
  auto* box = Control<QComboBox>(w, "UsbDevCB");
  box->showPopup();  // every entry, for the picture
  SaveScreenshot(*box->view()->window(), "port_list_window_entries");
  box->hidePopup();
}
#endif

TEST_F(PortListWindowTest, TheWindowAnswersDuringASearchAndClosingEndsIt) {
  LoopbackUdp silent;  // receives the queries and never answers
  CutterDiscovery lan({{"127.0.0.1", silent.Port()}}, kDiscoveryReplyPort);
  // The silent receiver never answers and the round waits 60 s, so the search is still running for
  // everything below.
  lan.SetRoundWait(60s, 0ms);  // only a stop ends the first round
  PortListModel list(usb_, &lan, settings_.manualports);
  list.searchOnUpdate = true;
  {
    PortListWindow w(list);
    Record(w);
    Control<QPushButton>(w, "RefreshButton")->click();
    std::string query;
    std::uint16_t from = 0;
    // A received query proves the search has started before the address is added.
    ASSERT_TRUE(silent.Receive(query, from, 10s));
    AddAddress(w, "10.1.2.3");  // handled at once, without a second search
    EXPECT_EQ(Entries(w), (std::vector<std::string>{device_, "lan10.1.2.3"}));
    EXPECT_TRUE(w.Searching());

    // Cancel ends the search at once, with no wait for the 60 s round, and rejects the dialog.
    Control<QPushButton>(w, "CancelButton")->click();
    EXPECT_FALSE(w.Searching());
    EXPECT_EQ(w.result(), QDialog::Rejected);
  }
  EXPECT_TRUE(list.searchOnUpdate);  // the model's own setting is given back
}
