// orvexprint ports: the listing in the main window's order, discovery of the
// simulator on loopback, and the manual addresses in the settings file.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "comm/sim_process.h"
#include "settings/log.h"
#include "support/eventually.h"
#include "support/loopback_udp.h"
#include "support/temp_dir.h"

namespace {

class CliPorts : public ::testing::Test {
 protected:
  int Run(Args args) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"ports", "--settings", settings_});
    return RunCli(args, out_, err_);
  }
  // Also points --device-folder at a temp dir, so the listing sees only the device files this test
  // creates.
  int List(Args more = {}) {
    more.insert(more.begin(), {"--device-folder", devices_.Path().string()});
    return Run(more);
  }

  TempDir dir_;
  TempDir devices_;
  LogOutput log_{dir_.Path().string(), "cli"};
  LogScope logScope_{log_};
  std::ostringstream out_, err_;
  std::string settings_ = dir_.File("settings.ini");
};

}  // namespace

TEST_F(CliPorts, ManualAddressesAreCheckedKeptInTheSettingsAndRemoved) {
  EXPECT_EQ(Run({"add", "192.168.1.2"}), 0) << err_.str();
  // An address given without the "lan" prefix is stored and reported with it.
  EXPECT_EQ(out_.str(), "added lan192.168.1.2\n");
  EXPECT_EQ(Run({"add", "10.0.0.7"}), 0) << err_.str();
  EXPECT_EQ(Run({"add", "127.0.0.1:2323"}), 0) << err_.str();  // with a port, as cut --port takes it
  EXPECT_EQ(out_.str(), "added lan127.0.0.1:2323\n");

  struct Case {
    Args args;
    int status;
    const char* message;
  };
  // A duplicate address, three octets, leading zeros, removing an address never added, and a port
  // above 65535 give status 1. A missing ADDRESS is a usage error and gives status 2.
  const Case cases[] = {
      {{"add", "192.168.1.2"}, 1, "This manually added ip address has already been added\n"},
      {{"add", "1.2.3"}, 1, "Manually added ip address is not in correct format\n"},
      {{"add", "192.168.001.0020"}, 1, "Manually added ip address is not in correct format\n"},
      {{"remove", "10.9.9.9"}, 1, "manually added ip address lan10.9.9.9 not manually added\n"},
      {{"add"}, 2, "ADDRESS is required"},
      {{"add", "127.0.0.1:99999"}, 1, "Manually added ip address is not in correct format\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.args[0];
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  // The failed calls must leave the first address saved.
  EXPECT_NE(ReadWholeFile(settings_).find("lan192.168.1.2"), std::string::npos);

  // Remove accepts an address with or without the "lan" prefix, and with its port.
  EXPECT_EQ(Run({"remove", "lan192.168.1.2"}), 0) << err_.str();
  EXPECT_EQ(Run({"remove", "10.0.0.7"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "removed lan10.0.0.7\n");
  EXPECT_EQ(Run({"remove", "127.0.0.1:2323"}), 0) << err_.str();
  // All three addresses begin with "lan1", so no "lan1" left in the file means all three were
  // removed.
  EXPECT_EQ(ReadWholeFile(settings_).find("lan1"), std::string::npos);
}

TEST_F(CliPorts, ListsDevicesManualAddressesAndFileOutputMarkingTheSavedChoice) {
  // The cu.* files are listed in name order and the tty.* file is not listed. While PrinterName is
  // empty, the first device carries the "*" mark.
  WriteWholeFile(devices_.File("cu.usbmodem2"), "");
  WriteWholeFile(devices_.File("cu.usbmodem1"), "");
  WriteWholeFile(devices_.File("tty.usbmodem1"), "");
  ASSERT_EQ(Run({"add", "10.0.0.7"}), 0);
  ASSERT_EQ(List({"--no-discovery"}), 0) << err_.str();
  const std::string first = devices_.File("cu.usbmodem1");
  const std::string second = devices_.File("cu.usbmodem2");
  EXPECT_EQ(out_.str(), "* " + first + "\t" + first + "\n  " + second + "\t" + second +
                            "\n  lan10.0.0.7\tlan10.0.0.7\n  File Output\t-\n");

  std::string text = ReadWholeFile(settings_);
  const std::size_t saved = text.find("PrinterName=");
  ASSERT_NE(saved, std::string::npos) << text;
  // 12 is the length of "PrinterName=", so the address becomes that key's value.
  text.insert(saved + 12, "lan10.0.0.7");
  WriteWholeFile(settings_, text);
  ASSERT_EQ(List({"--no-discovery"}), 0);
  EXPECT_NE(out_.str().find("\n* lan10.0.0.7\t"), std::string::npos) << out_.str();
  // No line starts with "* /", so the device path has lost the mark.
  EXPECT_EQ(out_.str().find("* /"), std::string::npos) << out_.str();
}

TEST_F(CliPorts, SaysSoWhenNoCutterAnswers) {
  // The bound socket keeps the query port taken, yet the query gets no reply.
  LoopbackUdp nobody;  // a port that is bound but never replies
  ASSERT_EQ(List({"--query", "127.0.0.1:" + std::to_string(nobody.Port())}), 0) << err_.str();
  EXPECT_NE(out_.str().find("no cutter answered\n"), std::string::npos) << out_.str();
  ASSERT_EQ(List({"--no-discovery"}), 0);
  // With --no-discovery, nothing is asked, so the "no cutter answered" line must be absent.
  EXPECT_EQ(out_.str().find("no cutter answered"), std::string::npos) << "nobody was asked";
}

TEST_F(CliPorts, BadOptionsAreUsageErrors) {
  // Cases: a host name instead of an address, port 0, a port above 65535, a reply port that is not
  // a number, --no-discovery together with --query, and an unknown subcommand.
  const Args cases[] = {
      {"--query", "localhost"},
      {"--query", "127.0.0.1:0"},
      {"--query", "127.0.0.1:70000"},
      {"--reply-port", "x"},
      {"--no-discovery", "--query", "127.0.0.1"},
      {"frobnicate"},
  };
  for (const Args& args : cases) EXPECT_EQ(List(args), 2) << args[0] << " " << err_.str();
}

#ifdef ORVEX_SIM_PATH
TEST_F(CliPorts, AQueryToTheSimulatorListsItAsANetworkCutter) {
  // The reply text contains an ESC control byte, used to check how the listing shows it.
  SimProcess sim({"--port", "0", "--udp-port", "0", "--reply-port", "0", "--reply", "KOVA SIM\x1b[2J"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  WriteWholeFile(devices_.File("cu.usbmodem1"), "");
  ASSERT_EQ(Run({"add", "10.0.0.7"}), 0);

  ASSERT_EQ(List({"--query", "127.0.0.1:" + std::to_string(sim.UdpPort()), "--reply-port",
                  std::to_string(sim.ReplyPort())}),
            0)
      << err_.str();
  const std::string device = devices_.File("cu.usbmodem1");
  // The reply's control bytes never reach the terminal.
  EXPECT_EQ(
      out_.str(),
      "* " + device + "\t" + device +
          "\n  127.0.0.1   KOVA SIM\uFFFD[2J\tLan127.0.0.1\n  lan10.0.0.7\tlan10.0.0.7\n  File Output\t-\n");
  // Waits up to 5 s for four queries to reach the simulator, then requires exactly four, so extra
  // queries also fail the test.
  Eventually([&] { return sim.CountLines("udp query from 127.0.0.1") >= 4; }, std::chrono::seconds(5));
  EXPECT_EQ(sim.CountLines("udp query from 127.0.0.1"), 4) << sim.AllLines();
}
#endif
