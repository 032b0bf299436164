// Sending messages, reading replies, request and reply with retries, emptying
// stale input and the escape-sequence terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/serial/serial.h"
#include "comm/serial/serial_request.h"
#include "comm/serial/terminal.h"
#include "geometry/utils.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "settings/time_text.h"
#include "support/eventually.h"
#include "tests/comm/cutter_end.h"
#include "tests/comm/serial_fixture.h"

using namespace std::chrono_literals;

namespace {

// Printable text without runs, so its log form is the text itself.
std::string Varied(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

enum class TLine { Pty, Memory };

// The request tests run over a pseudo-terminal and over an in-memory line.
class SerialRequest : public SerialFixture, public ::testing::WithParamInterface<TLine> {
 protected:
  SerialRequest() {
    port = end->OpenPort();
    port->SetReadTimeout(100ms);
  }

  static std::unique_ptr<TCutterEnd> MakeEnd(TLine kind) {
    if (kind == TLine::Memory) return std::make_unique<TMemoryCutter>();
    return std::make_unique<TPtyEnd>();
  }

  // The cutter sends bytes; returns once the port's worker has queued them.
  void CutterSays(const std::string& bytes) {
    const std::int32_t before = port->Input().count();
    line.Send(bytes);
    Eventually([&] { return port->Input().count() >= before + static_cast<std::int32_t>(bytes.size()); }, 5s);
    ASSERT_EQ(port->Input().count(), before + static_cast<std::int32_t>(bytes.size()));
  }

  // The cutter answers reply to every CR-terminated request, except the
  // first `ignore` requests.
  void AnswerRequests(const std::string& reply, int ignore = 0) {
    auto answered = std::make_shared<std::size_t>(0);
    line.OnReceive([this, reply, ignore, answered](const std::string& all) {
      std::size_t requests = 0;
      for (char c : all) requests += c == '\r';
      while (*answered < requests) {
        if (static_cast<int>(++*answered) > ignore) line.Send(reply);
      }
    });
  }

  std::unique_ptr<TCutterEnd> end = MakeEnd(GetParam());
  TCutterEnd& line = *end;
  std::unique_ptr<TSerial> port;
};

}  // namespace

// --- sending ---------------------------------------------------------------------

TEST_P(SerialRequest, CommandsEndWithCrJobsShorterThan5000BytesTooAndJobsShowProgress) {
  struct TCase {
    std::size_t length;
    TransferKind kind;
    bool cr;
  };
  const TCase cases[] = {{10, TransferKind::Command, true}, {10, TransferKind::Job, true},
                         {4999, TransferKind::Job, true},   {5000, TransferKind::Job, false},
                         {5001, TransferKind::Job, false},  {5001, TransferKind::Command, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.length);
    const std::size_t before = line.Received().size();
    std::vector<double> progress;
    const std::string message = Varied(c.length);
    ASSERT_TRUE(port->send_message(message, c.kind, {},
                                   [&](std::string_view stage, double fraction) {
                                     EXPECT_EQ(stage, "send");
                                     progress.push_back(fraction);
                                   })
                    .IsOk());
    const std::string expected = message + (c.cr ? "\r" : "");
    ASSERT_TRUE(line.WaitForBytes(before + expected.size(), 5s));
    EXPECT_EQ(line.Received().substr(before), expected);
    if (c.kind == TransferKind::Command) {
      EXPECT_TRUE(progress.empty());
    } else {
      // 0 at the start, then at least once per 1000 bytes, then the end.
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.front(), 0);
      EXPECT_EQ(progress.back(), 1);
      EXPECT_GE(progress.size(), 2 + c.length / 1000);
      // It counts bytes that went out on the line, and only the end is whole.
      for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]) << i;
      for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_LT(progress[i], 1) << i;
    }
  }
}

TEST(SentMessageLog, ShowsTheLengthAndAtMost400PrintableCharacters) {
  EXPECT_EQ(SentMessageLogLine(Varied(1000)), "(1000)>" + Varied(400) + "...");
  EXPECT_EQ(SentMessageLogLine(Varied(400)), "(400)>" + Varied(400));
  EXPECT_EQ(SentMessageLogLine("IN"), "(2)>IN");
  EXPECT_EQ(SentMessageLogLine(std::string(10, 'x')), "(10)> 10*x") << "runs are shortened";
}

TEST_P(SerialRequest, TheSendLogLineGoesToTheLogOrToTheLogEvent) {
  ASSERT_TRUE(port->send_message("IN", TransferKind::Command).IsOk());
  EXPECT_NE(LogText().find(":(2)>IN\r\n"), std::string::npos);

  std::vector<std::pair<std::string, bool>> events;
  port->SetOnLogMessage([&](const std::string& msg, bool adddate) { events.emplace_back(msg, adddate); });
  port->Setlog(true);
  ASSERT_TRUE(port->send_message("PU", TransferKind::Command).IsOk());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(std::string("(2)>PU"), true));
  EXPECT_EQ(LogText().find("(2)>PU"), std::string::npos);
}

TEST(SerialNotOpen, ASendOnAPortThatWillNotOpenFailsWithTheOpenError) {
  TTempDir dir;
  TLogOutput log(dir.path().string(), "serial");
  TLogScope logScope(log);
  TSerial port(dir.file("missing"), 38400, ParityNone, 8, StopBits_1, 20000, TH_Auto, true, "");
  std::vector<std::string> events;
  port.SetOnLogMessage([&](const std::string& msg, bool) { events.push_back(msg); });
  const std::int32_t errors = port.ErrorCount();

  const Result result = port.send_message("IN", TransferKind::Command);
  EXPECT_EQ(result.status, ResultStatus::Failed);
  EXPECT_EQ(result.message, port.OpenError());
  EXPECT_EQ(events, std::vector<std::string>{"not open>IN"});
  EXPECT_EQ(port.ErrorCount(), errors + 2) << "the failed reopen and the send each count";
  EXPECT_EQ(port.get_response(10), "");
  EXPECT_EQ(events.back(), ": not open <");
}

// --- replies -----------------------------------------------------------------------

TEST_P(SerialRequest, ATextReplyEndsAtCrAndTheNextOneSkipsTheLeftoverLf) {
  CutterSays("OK\r\n");
  EXPECT_EQ(port->get_response(10), "OK");
  EXPECT_EQ(port->ExitLoopReason(), ELLineFeedReceived);
  EXPECT_FALSE(port->ErrorOccurred());
  EXPECT_EQ(port->Input().count(), 1) << "the LF waits for the next reply";

  CutterSays("NEXT\r");
  EXPECT_EQ(port->get_response(10), "NEXT");
  EXPECT_FALSE(port->ErrorOccurred());
  EXPECT_NE(LogText().find(":CRReceived<OK\r\n"), std::string::npos);
}

TEST_P(SerialRequest, ATooLongReplyAndASilentCutterAreErrors) {
  CutterSays("ABC");
  EXPECT_EQ(port->get_response(2), "AB");
  EXPECT_EQ(port->ExitLoopReason(), ELTooManyChars);
  EXPECT_TRUE(port->ErrorOccurred());
  EXPECT_EQ(port->ErrorCount(), 1);
  EXPECT_NE(LogText().find(":TooManyChars<AB\r\n"), std::string::npos);

  port->SetErrorOccurred(false);
  EXPECT_EQ(port->get_response(10), "C") << "the partial reply is returned";
  EXPECT_EQ(port->ExitLoopReason(), ELTimeout);
  EXPECT_TRUE(port->ErrorOccurred());
  EXPECT_EQ(port->ErrorCount(), 2);

  port->SetErrorOccurred(false);
  EXPECT_EQ(port->get_response(10), "");
  EXPECT_EQ(port->ExitLoopReason(), ELTimeout);
  EXPECT_TRUE(port->ErrorOccurred());
  EXPECT_NE(LogText().find(":Timeout<\r\n"), std::string::npos);
}

TEST_P(SerialRequest, ABinaryReplyEndsByItsCountWithCrAndLfAsOrdinaryBytes) {
  port->SetBinary(true);
  CutterSays("\r\nAB");
  EXPECT_EQ(port->get_response(4), "\r\nAB");
  EXPECT_EQ(port->ExitLoopReason(), ELTooManyChars);
  EXPECT_FALSE(port->ErrorOccurred()) << "a complete binary reply is no error";
  EXPECT_NE(LogText().find(":TooManyChars<4 binary bytes received\r\n"), std::string::npos);
}

TEST_P(SerialRequest, AStopEndsAWaitForAReplyAndClosesThePort) {
  orvex::stop_source stop;
  std::thread cancel([&] {
    std::this_thread::sleep_for(30ms);
    stop.request_stop();
  });
  port->SetReadTimeout(5s);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port->get_response(10, stop.get_token()), "");
  cancel.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(port->Handle(), -1);
  EXPECT_FALSE(port->StopRequested()) << "the stop ends with the request it belonged to";
}

TEST_P(SerialRequest, EmptyBufferLogsStaleInputExceptALoneLf) {
  CutterSays("\n");
  port->EmptyBuffer();
  EXPECT_TRUE(port->Input().empty());
  EXPECT_EQ(LogText().find("empty buffer"), std::string::npos);

  CutterSays("xyz");
  port->EmptyBuffer();
  EXPECT_TRUE(port->Input().empty());
  EXPECT_NE(LogText().find("empty buffer(ignored)>xyz\r\n"), std::string::npos);
}

// --- request and reply ------------------------------------------------------------------

TEST_P(SerialRequest, SendResponseClearsStaleInputSendsAndReadsTheReply) {
  AnswerRequests("OK\r\n");
  CutterSays("junk");
  port->SetTerminal(true);
  EXPECT_EQ(port->send_response("OI", 20), "OK");
  EXPECT_FALSE(port->ErrorOccurred());
  EXPECT_TRUE(port->Terminal()) << "the terminal is back on after the reply";
  EXPECT_NE(LogText().find("empty buffer(ignored)>junk"), std::string::npos);
  EXPECT_EQ(line.Received(), "OI\r");
}

TEST_P(SerialRequest, SendResponseRetryTriesAgainAfterASilentAttempt) {
  AnswerRequests("OK\r", /*ignore=*/1);
  EXPECT_EQ(port->SendResponseRetry("OI", 20), "OK");
  EXPECT_FALSE(port->ErrorOccurred());
  EXPECT_EQ(port->ErrorCount(), 0) << "errors of failed attempts are forgotten";
  EXPECT_EQ(line.Received(), "OI\rOI\r");
}

TEST_P(SerialRequest, RetriesGiveUpAfterRetryCountAttemptsWithTheErrorSet) {
  port->SetRetryCount(2);
  EXPECT_EQ(port->SendResponseRetry("OI", 20), "");
  EXPECT_TRUE(port->ErrorOccurred());
  EXPECT_EQ(port->ErrorCount(), 1) << "the count of the last attempt";
  EXPECT_EQ(line.Received(), "OI\rOI\r");

  port->SetErrorCount(0);
  EXPECT_EQ(port->GetResponseRetry(5), "");
  EXPECT_TRUE(port->ErrorOccurred());
  EXPECT_EQ(port->ErrorCount(), 1);
}

// --- terminal ----------------------------------------------------------------------

namespace {

struct TScreen {
  std::vector<std::string> lines;
  std::mutex lock;
  TSerialTerminal terminal;
  TScreen() { terminal.SetMemo(&lines, &lock); }
  void Feed(const std::string& bytes) {
    for (char c : bytes) terminal.doterminal(static_cast<std::uint8_t>(c));
  }
};

}  // namespace

TEST(SerialTerminal, RendersTextControlBytesAndEscapeSequences) {
  struct TCase {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const TCase cases[] = {
      {"AB\rC", {"CB"}},
      {"\x1b[2;5HX", {"", "    X"}},
      {"ab\x1b[J", {}},
      {"\x07", {"#7"}},
      {"\xC8", {"#200"}},
      {"\x1b"
       "27",
       {"7"}},                     // the byte after ESC, when not "[", is dropped
      {"\x01x", {"#1x"}},          // the next byte follows the code
      {"ab\b\bc\b\b\bd", {"db"}},  // BS stops at column 1
      {"\x1b[3Qz", {"z"}},         // an unknown final byte ends the sequence
      {"A\nB", {"A", " B"}},       // LF keeps the column
  };
  for (const TCase& c : cases) {
    TScreen screen;
    screen.Feed(c.bytes);
    EXPECT_EQ(screen.lines, c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(screen.terminal.CommandState(), ST_IDLE);
  }
}

TEST(SerialTerminal, ALineFeedOnTheLastLineDropsTheTopLine) {
  TScreen screen;
  screen.terminal.SetMaxLines(3);
  screen.Feed("a\r\nb\r\nc\r\n");
  EXPECT_EQ(screen.lines, (std::vector<std::string>{"b", "c", ""}));
  EXPECT_EQ(screen.terminal.Cursor().Y, 2);
  EXPECT_EQ(screen.terminal.Modified(), DC_LineAdded | DC_CharWritten | DC_TopDropped);
  screen.Feed("d");
  EXPECT_EQ(screen.lines.back(), "d");
}

TEST(SerialTerminal, CursorMovesAreKeptInsideTheDisplay) {
  TScreen screen;
  screen.terminal.SetMaxLines(40);
  screen.Feed("\x1b[0;0H");
  EXPECT_EQ(screen.terminal.Cursor().X, 1);
  EXPECT_EQ(screen.terminal.Cursor().Y, 0);
  screen.Feed("\x1b[99999999999999999999;99999999999999999999H");  // must not overflow
  EXPECT_EQ(screen.terminal.Cursor().Y, 39);
  EXPECT_LE(screen.terminal.Cursor().X, 9999);
  screen.Feed("\x1b[J");
  EXPECT_TRUE(screen.lines.empty());
  EXPECT_EQ(screen.terminal.Cursor().X, 1);
  EXPECT_EQ(screen.terminal.Cursor().Y, 0);
  EXPECT_EQ(screen.terminal.Modified(), DC_Cleared);
}

TEST(SerialTerminal, ClearingTheLogOfNoPortSaysSo) {
  EXPECT_FALSE(ClearSerialLog(nullptr));
  EXPECT_STREQ(kNoSerialPortToClearMessage, "Must open serial port to clear log");
}

TEST_P(SerialRequest, TheWorkerFeedsReceivedBytesToTheTerminal) {
  std::vector<std::string> lines;
  std::mutex lock;
  port->SetMemo(&lines, &lock);
  port->SetTerminal(true);
  line.Send("HI\x1b[2;3H!");
  ASSERT_TRUE(Eventually(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return lines == std::vector<std::string>{"HI", "  !"};
      },
      5s))
      << "terminal never showed the text";
  EXPECT_TRUE(port->Input().empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, SerialRequest, ::testing::Values(TLine::Pty, TLine::Memory),
                         [](const ::testing::TestParamInfo<TLine>& row) {
                           return row.param == TLine::Pty ? std::string("Pty") : std::string("Memory");
                         });
