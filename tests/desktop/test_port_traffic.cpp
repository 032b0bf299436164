/*
 * Feeds text pieces to PortTraffic through Logmessage and checks the display lines that Snapshot
 * returns. The cases cover display cutting and control-character coding, trace pieces sharing the
 * last line, an open port bounding the line count and receiving the cursor, and what reaches the
 * log file. FakePort is a TrafficPort that returns a chosen line limit and a character-log flag,
 * and records the cursor it is given. Each case builds its own LogOutput and PortTraffic, so no
 * lines carry over between cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/port_traffic.h"
#include "settings/log.h"
#include "support/temp_dir.h"

namespace {

class FakePort : public TrafficPort {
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

struct TrafficCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> lines;
};

TEST(PortTraffic, DisplayLines) {
  const std::string a150(150, 'a');
  const std::string t60 = ">" + std::string(59, 't');
  // Worked examples: the 150-character text keeps its first 100 characters plus a suffix. Two
  // 60-character traces share one 120-character line, and the third starts a new line. In the
  // control case the leading blank and tab and the trailing DEL, CR and LF are dropped, while the
  // \x01 between A and B is shown as #1.
  const std::vector<TrafficCase> cases = {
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
  for (const TrafficCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built from two empty strings, since these cases read only Snapshot and never a log file.
    LogOutput log("", "");
    PortTraffic traffic(log);
    // A null port means no line limit and no cursor to move.
    for (const std::string& piece : c.pieces) traffic.Logmessage(piece, false, nullptr);
    EXPECT_EQ(traffic.Snapshot(), c.lines);
  }
}

TEST(PortTraffic, AnOpenPortBoundsTheLinesAndGetsTheCursor) {
  LogOutput log("", "");
  PortTraffic traffic(log);
  FakePort port;
  port.maxLines = 3;
  for (int i = 0; i < 6; ++i) traffic.Logmessage("line " + std::to_string(i), false, &port);
  // Trimmed to maxLines before the new line is added.
  EXPECT_EQ(traffic.Snapshot(), (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5"}));
  EXPECT_EQ(port.cursorX, 1);
  // The cursor goes to column 1 of row 4, which is the line count after the last line was added.
  EXPECT_EQ(port.cursorY, 4);
}

TEST(PortTraffic, TheLogGetsTheTextAndTracesShareALine) {
  TempDir dir;
  LogOutput log(dir.Path().string(), "traffic");
  PortTraffic traffic(log);
  traffic.Logmessage(">IN;", false, nullptr);
  // A trace piece leaves its line open, so the next text still needs a CR LF.
  EXPECT_TRUE(traffic.NeedCrlf());
  traffic.Logmessage("<OK", false, nullptr);
  traffic.Logmessage("status", true, nullptr);
  // Logging with the second argument true ends the line, so no CR LF is owed.
  EXPECT_FALSE(traffic.NeedCrlf());
  const std::string text = ReadWholeFile(dir.File("traffic.log"));
  // The file holds both traces, the status text after a blank and ending in CR LF, and a line
  // naming TMainFrm.logmessage.
  for (const char* piece : {">IN;", "<OK", " status\r\n", ":TMainFrm.logmessage\r\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << " in\n" << text;
  EXPECT_NE(traffic.Snapshot().back().find(" status"), std::string::npos);
}

}  // namespace
