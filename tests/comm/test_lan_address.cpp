// Network port names: host and optional port after "lan".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/lan/lan_address.h"

// Names start with "lan" in any letter case. The port defaults to 23, must be plain decimal digits
// from 1 to 65535, and may appear once. A dotted address needs four parts of at most 255. Host
// names may not start with a hyphen or hold spaces or semicolons, and a 300-character host is
// refused. A serial device path is not a network name.
TEST(LanAddress, PortNamesParseStrictly) {
  struct Case {
    std::string name;
    bool ok;
    std::string host;
    int port;
  };
  const std::vector<Case> cases = {
      {"lan192.168.1.20", true, "192.168.1.20", 23},
      {"Lan10.0.0.5", true, "10.0.0.5", 23},
      {"LAN10.0.0.5", true, "10.0.0.5", 23},
      {"lan127.0.0.1:2323", true, "127.0.0.1", 2323},
      {"lancutter-1.local:65535", true, "cutter-1.local", 65535},
      {"lanlocalhost:1", true, "localhost", 1},
      {"lan", false, "", 0},
      {"lan:23", false, "", 0},
      {"lan127.0.0.1:", false, "", 0},
      {"lan127.0.0.1:0", false, "", 0},
      {"lan127.0.0.1:65536", false, "", 0},
      {"lan127.0.0.1:99999999999999999999", false, "", 0},
      {"lan127.0.0.1:-5", false, "", 0},
      {"lan127.0.0.1:+5", false, "", 0},
      {"lan127.0.0.1:23:24", false, "", 0},
      {"lan127.0.0.1: 23", false, "", 0},
      {"lan256.1.1.1", false, "", 0},
      {"lan1.2.3", false, "", 0},
      {"lan1.2.3.4.5", false, "", 0},
      {"lan1..2.3", false, "", 0},
      {"lan-cutter", false, "", 0},
      {"lancut ter", false, "", 0},
      {"lancut;rm -rf", false, "", 0},
      {"lan" + std::string(300, 'a'), false, "", 0},
      {"/dev/cu.usbmodem1", false, "", 0},
      {"la", false, "", 0},
  };
  for (const Case& c : cases) {
    const ResultWith<LanAddress> parsed = ParseLanPortName(c.name);
    // Every result is checked for its ok flag, with the parse message shown on a mismatch.
    EXPECT_EQ(parsed.IsOk(), c.ok) << c.name << ": " << parsed.result.message;
    // Host and port are compared only when the parse and the expectation both say ok.
    if (parsed.IsOk() && c.ok) {
      EXPECT_EQ(parsed.value->host, c.host) << c.name;
      EXPECT_EQ(parsed.value->port, c.port) << c.name;
    } else if (!c.ok) {
      EXPECT_FALSE(parsed.result.message.empty()) << c.name;
    }
  }
}
