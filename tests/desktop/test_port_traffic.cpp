#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/port_traffic.h"
#include "settings/log.h"
#include "support/temp_dir.h"

namespace {

class TFakePort : public TTrafficPort {
 public:
  std::int32_t MaxLines() const override { return maxLines; }
  bool CharLog() const override { return charLog; }
  void SetCursor(std::int32_t x, std::int32_t y) override {
    cursorX = x;
    cursorY = y;
  }
  std::int32_t maxLines = 40;
  bool charLog = false;
  std::int32_t cursorX = 0;
  std::int32_t cursorY = 0;
};

struct TTrafficCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> lines;
};

TEST(PortTraffic, DisplayLines) {
  const std::string a150(150, 'a');
  const std::string t60 = ">" + std::string(59, 't');
  const std::vector<TTrafficCase> cases = {
      {"long text is cut for display", {a150}, {std::string(100, 'a') + " ... truncate for display."}},
      {"exactly 100 characters stay whole", {std::string(100, 'b')}, {std::string(100, 'b')}},
      {"a first trace opens an empty line", {"<AB"}, {"<AB"}},
      {"traces continue the last line", {"hello", ">IN;", "<OK"}, {"hello>IN;<OK"}},
      {"a full trace line starts a new one", {t60, t60, t60}, {t60 + t60, t60}},
      {"control characters are trimmed and coded",
       {" \tA\x01"
        "B\x7f\r\n"},
       {"A#1B"}},
      {"a character 0 is removed", {std::string("X\0Y", 3)}, {"XY"}},
  };
  for (const TTrafficCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLogOutput log("", "");
    TPortTraffic traffic(log);
    for (const std::string& piece : c.pieces) traffic.logmessage(piece, false, nullptr);
    EXPECT_EQ(traffic.Snapshot(), c.lines);
  }
}

TEST(PortTraffic, AnOpenPortBoundsTheLinesAndGetsTheCursor) {
  TLogOutput log("", "");
  TPortTraffic traffic(log);
  TFakePort port;
  port.maxLines = 3;
  for (int i = 0; i < 6; ++i) traffic.logmessage("line " + std::to_string(i), false, &port);
  // Trimmed to maxLines before the new line is added.
  EXPECT_EQ(traffic.Snapshot(), (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5"}));
  EXPECT_EQ(port.cursorX, 1);
  EXPECT_EQ(port.cursorY, 4);
}

TEST(PortTraffic, TheLogGetsTheTextAndTracesShareALine) {
  TTempDir dir;
  TLogOutput log(dir.path().string(), "traffic");
  TPortTraffic traffic(log);
  traffic.logmessage(">IN;", false, nullptr);
  EXPECT_TRUE(traffic.NeedCrlf());
  traffic.logmessage("<OK", false, nullptr);
  traffic.logmessage("status", true, nullptr);
  EXPECT_FALSE(traffic.NeedCrlf());
  const std::string text = ReadWholeFile(dir.file("traffic.log"));
  for (const char* piece : {">IN;", "<OK", " status\r\n", ":TMainFrm.logmessage\r\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << " in\n" << text;
  EXPECT_NE(traffic.Snapshot().back().find(" status"), std::string::npos);
}

}  // namespace
