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
  // The letters cycle a to z, so no two neighbours are equal. For example, n=28 gives "abc…zab".
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

enum class Line { Pty, Memory };

// The request tests run over a pseudo-terminal and over an in-memory line.
class SerialRequest : public SerialFixture, public ::testing::WithParamInterface<Line> {
 protected:
  // The members end_ and line_ are initialised before this body runs, so the end already exists
  // when it opens the port. The 100 ms read timeout keeps the tests with a silent cutter short.
  SerialRequest() {
    port_ = end_->OpenPort();
    port_->SetReadTimeout(100ms);
  }

  static std::unique_ptr<CutterEnd> MakeEnd(Line kind) {
    if (kind == Line::Memory) return std::make_unique<MemoryCutter>();
    return std::make_unique<PtyEnd>();
  }

  // The cutter sends bytes; returns once the port's worker has queued them.
  void CutterSays(const std::string& bytes) {
    // The count taken before sending lets bytes already in the queue stay. The assertion after the
    // wait then requires exactly the new bytes, so a timeout or extra bytes both fail.
    const std::int32_t before = port_->Input().Count();
    line_.Send(bytes);
    Eventually([&] { return port_->Input().Count() >= before + static_cast<std::int32_t>(bytes.size()); },
               5s);
    ASSERT_EQ(port_->Input().Count(), before + static_cast<std::int32_t>(bytes.size()));
  }

  // The cutter answers reply to every CR-terminated request, except the
  // first `ignore` requests.
  void AnswerRequests(const std::string& reply, int ignore = 0) {
    // The count sits in a shared_ptr so that the callback's copies share it across calls. Each
    // request is therefore answered at most once, however often the callback sees the whole text
    // again.
    auto answered = std::make_shared<std::size_t>(0);
    line_.OnReceive([this, reply, ignore, answered](const std::string& all) {
      std::size_t requests = 0;
      // The callback gets everything received so far, so the number of CRs in it is the number of
      // requests made. For example, with ignore=1 the first CR brings answered to 1 and no reply;
      // the second brings it to 2 and gets the reply.
      for (char c : all) requests += c == '\r';
      while (*answered < requests) {
        if (static_cast<int>(++*answered) > ignore) line_.Send(reply);
      }
    });
  }

  std::unique_ptr<CutterEnd> end_ = MakeEnd(GetParam());
  // line_ binds to *end_, which works only because end_ is declared, and so initialised, first.
  CutterEnd& line_ = *end_;
  std::unique_ptr<Serial> port_;
};

}  // namespace

// --- sending ---------------------------------------------------------------------

TEST_P(SerialRequest, CommandsEndWithCrJobsShorterThan5000BytesTooAndJobsShowProgress) {
  struct Case {
    std::size_t length;
    TransferKind kind;
    bool cr;
  };
  // The CR is appended to every command and to jobs shorter than 5000 bytes. A 4999-byte job gets
  // one; jobs of 5000 and 5001 bytes do not.
  const Case cases[] = {{10, TransferKind::Command, true}, {10, TransferKind::Job, true},
                        {4999, TransferKind::Job, true},   {5000, TransferKind::Job, false},
                        {5001, TransferKind::Job, false},  {5001, TransferKind::Command, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The line keeps all bytes across cases, so each case compares only what it added.
    const std::size_t before = line_.Received().size();
    std::vector<double> progress;
    const std::string message = Varied(c.length);
    ASSERT_TRUE(port_
                    ->SendMessage(message, c.kind, {},
                                  [&](std::string_view stage, double fraction) {
                                    EXPECT_EQ(stage, "send");
                                    progress.push_back(fraction);
                                  })
                    .IsOk());
    const std::string expected = message + (c.cr ? "\r" : "");
    ASSERT_TRUE(line_.WaitForBytes(before + expected.size(), 5s));
    EXPECT_EQ(line_.Received().substr(before), expected);
    if (c.kind == TransferKind::Command) {
      EXPECT_TRUE(progress.empty());
    } else {
      // 0 at the start, then at least once per 1000 bytes, then the end.
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.front(), 0);
      EXPECT_EQ(progress.back(), 1);
      // For example, a 5001-byte job must report at least 2 + 5 = 7 times.
      EXPECT_GE(progress.size(), 2 + c.length / 1000);
      // It counts bytes that went out on the line, and only the end is whole.
      for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]) << i;
      for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_LT(progress[i], 1) << i;
    }
  }
}

TEST(SentMessageLog, ShowsTheLengthAndAtMost400PrintableCharacters) {
  // The text is cut after 400 characters and "..." is appended. At exactly 400 characters nothing
  // is cut and nothing is appended.
  EXPECT_EQ(SentMessageLogLine(Varied(1000)), "(1000)>" + Varied(400) + "...");
  EXPECT_EQ(SentMessageLogLine(Varied(400)), "(400)>" + Varied(400));
  EXPECT_EQ(SentMessageLogLine("IN"), "(2)>IN");
  EXPECT_EQ(SentMessageLogLine(std::string(10, 'x')), "(10)> 10*x") << "runs are shortened";
}

TEST_P(SerialRequest, TheSendLogLineGoesToTheLogOrToTheLogEvent) {
  ASSERT_TRUE(port_->SendMessage("IN", TransferKind::Command).IsOk());
  // In the log, the line follows a ':' and ends with CR LF.
  EXPECT_NE(LogText().find(":(2)>IN\r\n"), std::string::npos);

  std::vector<std::pair<std::string, bool>> events;
  port_->SetOnLogMessage([&](const std::string& msg, bool adddate) { events.emplace_back(msg, adddate); });
  // With Setlog on, the line goes to the callback with adddate true instead of the log.
  port_->Setlog(true);
  ASSERT_TRUE(port_->SendMessage("PU", TransferKind::Command).IsOk());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(std::string("(2)>PU"), true));
  EXPECT_EQ(LogText().find("(2)>PU"), std::string::npos);
}

TEST(SerialNotOpen, ASendOnAPortThatWillNotOpenFailsWithTheOpenError) {
  TempDir dir;
  LogOutput log(dir.Path().string(), "serial");
  LogScope logScope(log);
  Serial port(dir.File("missing"), 38400, ParityNone, 8, StopBits1, 20000, ThAuto, true, "");
  std::vector<std::string> events;
  port.SetOnLogMessage([&](const std::string& msg, bool) { events.push_back(msg); });
  const std::int32_t errors = port.ErrorCount();

  const Result result = port.SendMessage("IN", TransferKind::Command);
  EXPECT_EQ(result.status, ResultStatus::Failed);
  EXPECT_EQ(result.message, port.OpenError());
  EXPECT_EQ(events, std::vector<std::string>{"not open>IN"});
  EXPECT_EQ(port.ErrorCount(), errors + 2) << "the failed reopen and the send each count";
  // Reading from the closed port returns nothing and reports ": not open <" through the same
  // callback.
  EXPECT_EQ(port.GetResponse(10), "");
  EXPECT_EQ(events.back(), ": not open <");
}

// --- replies -----------------------------------------------------------------------

TEST_P(SerialRequest, ATextReplyEndsAtCrAndTheNextOneSkipsTheLeftoverLf) {
  CutterSays("OK\r\n");
  // The reply stops at the CR and leaves the LF in the queue.
  EXPECT_EQ(port_->GetResponse(10), "OK");
  EXPECT_EQ(port_->ExitLoopReason(), ELLineFeedReceived);
  EXPECT_FALSE(port_->ErrorOccurred());
  EXPECT_EQ(port_->Input().Count(), 1) << "the LF waits for the next reply";

  // The leftover LF is skipped at the start of this reply, so it returns "NEXT" alone.
  CutterSays("NEXT\r");
  EXPECT_EQ(port_->GetResponse(10), "NEXT");
  EXPECT_FALSE(port_->ErrorOccurred());
  EXPECT_NE(LogText().find(":CRReceived<OK\r\n"), std::string::npos);
}

TEST_P(SerialRequest, ATooLongReplyAndASilentCutterAreErrors) {
  CutterSays("ABC");
  // With a limit of two characters, the third byte stays queued and the cut reply counts as an
  // error.
  EXPECT_EQ(port_->GetResponse(2), "AB");
  EXPECT_EQ(port_->ExitLoopReason(), ELTooManyChars);
  EXPECT_TRUE(port_->ErrorOccurred());
  EXPECT_EQ(port_->ErrorCount(), 1);
  EXPECT_NE(LogText().find(":TooManyChars<AB\r\n"), std::string::npos);

  // Clearing the flag leaves the count alone, which is why it reaches 2 below.
  port_->SetErrorOccurred(false);
  EXPECT_EQ(port_->GetResponse(10), "C") << "the partial reply is returned";
  EXPECT_EQ(port_->ExitLoopReason(), ELTimeout);
  EXPECT_TRUE(port_->ErrorOccurred());
  EXPECT_EQ(port_->ErrorCount(), 2);

  port_->SetErrorOccurred(false);
  EXPECT_EQ(port_->GetResponse(10), "");
  EXPECT_EQ(port_->ExitLoopReason(), ELTimeout);
  EXPECT_TRUE(port_->ErrorOccurred());
  EXPECT_NE(LogText().find(":Timeout<\r\n"), std::string::npos);
}

TEST_P(SerialRequest, ABinaryReplyEndsByItsCountWithCrAndLfAsOrdinaryBytes) {
  port_->SetBinary(true);
  // In binary mode CR and LF are counted like any other byte.
  CutterSays("\r\nAB");
  EXPECT_EQ(port_->GetResponse(4), "\r\nAB");
  EXPECT_EQ(port_->ExitLoopReason(), ELTooManyChars);
  EXPECT_FALSE(port_->ErrorOccurred()) << "a complete binary reply is no error";
  EXPECT_NE(LogText().find(":TooManyChars<4 binary bytes received\r\n"), std::string::npos);
}

TEST_P(SerialRequest, AStopEndsAWaitForAReplyAndClosesThePort) {
  orvex::stop_source stop;
  std::thread cancel([&] {
    // The delay makes the stop arrive while GetResponse is already waiting.
    std::this_thread::sleep_for(30ms);
    stop.request_stop();
  });
  // With a 5 s timeout, returning in under 4 s shows that the stop, not the timeout, ended the
  // wait.
  port_->SetReadTimeout(5s);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port_->GetResponse(10, stop.get_token()), "");
  cancel.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(port_->Handle(), -1);
  EXPECT_FALSE(port_->StopRequested()) << "the stop ends with the request it belonged to";
}

TEST_P(SerialRequest, EmptyBufferLogsStaleInputExceptALoneLf) {
  // A lone LF, as left over after a CR LF reply, is dropped without a log line.
  CutterSays("\n");
  port_->EmptyBuffer();
  EXPECT_TRUE(port_->Input().empty());
  EXPECT_EQ(LogText().find("empty buffer"), std::string::npos);

  CutterSays("xyz");
  port_->EmptyBuffer();
  EXPECT_TRUE(port_->Input().empty());
  EXPECT_NE(LogText().find("empty buffer(ignored)>xyz\r\n"), std::string::npos);
}

// --- request and reply ------------------------------------------------------------------

TEST_P(SerialRequest, SendResponseClearsStaleInputSendsAndReadsTheReply) {
  AnswerRequests("OK\r\n");
  // This stale input must be cleared before the request goes out.
  CutterSays("junk");
  // The terminal is turned on here to check that SendResponse turns it back on after reading.
  port_->SetTerminal(true);
  EXPECT_EQ(port_->SendResponse("OI", 20), "OK");
  EXPECT_FALSE(port_->ErrorOccurred());
  EXPECT_TRUE(port_->Terminal()) << "the terminal is back on after the reply";
  EXPECT_NE(LogText().find("empty buffer(ignored)>junk"), std::string::npos);
  // The cutter sees only the request; the stale input is never sent back.
  EXPECT_EQ(line_.Received(), "OI\r");
}

TEST_P(SerialRequest, SendResponseRetryTriesAgainAfterASilentAttempt) {
  // The first request goes unanswered, so only the second attempt gets "OK".
  AnswerRequests("OK\r", /*ignore=*/1);
  EXPECT_EQ(port_->SendResponseRetry("OI", 20), "OK");
  EXPECT_FALSE(port_->ErrorOccurred());
  EXPECT_EQ(port_->ErrorCount(), 0) << "errors of failed attempts are forgotten";
  EXPECT_EQ(line_.Received(), "OI\rOI\r");
}

TEST_P(SerialRequest, RetriesGiveUpAfterRetryCountAttemptsWithTheErrorSet) {
  // Nothing answers in this test, so each of the two attempts times out.
  port_->SetRetryCount(2);
  EXPECT_EQ(port_->SendResponseRetry("OI", 20), "");
  EXPECT_TRUE(port_->ErrorOccurred());
  EXPECT_EQ(port_->ErrorCount(), 1) << "the count of the last attempt";
  EXPECT_EQ(line_.Received(), "OI\rOI\r");

  port_->SetErrorCount(0);
  // This retries reading alone, sending nothing, so the line still holds just the two requests.
  EXPECT_EQ(port_->GetResponseRetry(5), "");
  EXPECT_TRUE(port_->ErrorOccurred());
  EXPECT_EQ(port_->ErrorCount(), 1);
}

// --- terminal ----------------------------------------------------------------------

namespace {

// The members lines and lock are declared before terminal, so the pointers handed over in the
// constructor are valid. The terminal writes its screen into lines.
struct Screen {
  std::vector<std::string> lines;
  std::mutex lock;
  SerialTerminal terminal;
  Screen() { terminal.SetMemo(&lines, &lock); }
  void Feed(const std::string& bytes) {
    // The cast keeps bytes of 0x80 and above from turning negative.
    for (char c : bytes) terminal.DoTerminal(static_cast<std::uint8_t>(c));
  }
};

}  // namespace

TEST(SerialTerminal, RendersTextControlBytesAndEscapeSequences) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The worked cases are these. In "AB\rC", CR returns to column 1 and C overwrites A. In
  // "ESC[2;5H", row 2 is the second line and column 5 follows four spaces. "ESC[J" clears every
  // line.
  const Case cases[] = {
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
  for (const Case& c : cases) {
    Screen screen;
    screen.Feed(c.bytes);
    EXPECT_EQ(screen.lines, c.lines) << testing::PrintToString(c.bytes);
    // Every case, including the unknown sequence, must leave the terminal idle.
    EXPECT_EQ(screen.terminal.CommandState(), StIdle);
  }
}

TEST(SerialTerminal, ALineFeedOnTheLastLineDropsTheTopLine) {
  Screen screen;
  screen.terminal.SetMaxLines(3);
  screen.Feed("a\r\nb\r\nc\r\n");
  // The third CR LF moves past the last of three lines, so "a" is dropped and an empty last line
  // is added.
  EXPECT_EQ(screen.lines, (std::vector<std::string>{"b", "c", ""}));
  EXPECT_EQ(screen.terminal.Cursor().y, 2);
  // The flags accumulate over the whole feed rather than holding only the last change.
  EXPECT_EQ(screen.terminal.Modified(), DcLineAdded | DcCharWritten | DcTopDropped);
  screen.Feed("d");
  EXPECT_EQ(screen.lines.back(), "d");
}

TEST(SerialTerminal, CursorMovesAreKeptInsideTheDisplay) {
  Screen screen;
  screen.terminal.SetMaxLines(40);
  // Zero coordinates are raised to column 1. The cursor's x counts from 1 and its y from 0.
  screen.Feed("\x1b[0;0H");
  EXPECT_EQ(screen.terminal.Cursor().x, 1);
  EXPECT_EQ(screen.terminal.Cursor().y, 0);
  screen.Feed("\x1b[99999999999999999999;99999999999999999999H");  // must not overflow
  // With 40 lines, any row beyond the last lands on row index 39.
  EXPECT_EQ(screen.terminal.Cursor().y, 39);
  EXPECT_LE(screen.terminal.Cursor().x, 9999);
  screen.Feed("\x1b[J");
  EXPECT_TRUE(screen.lines.empty());
  // Clearing also sends the cursor home.
  EXPECT_EQ(screen.terminal.Cursor().x, 1);
  EXPECT_EQ(screen.terminal.Cursor().y, 0);
  EXPECT_EQ(screen.terminal.Modified(), DcCleared);
}

TEST(SerialTerminal, ClearingTheLogOfNoPortSaysSo) {
  EXPECT_FALSE(ClearSerialLog(nullptr));
  EXPECT_STREQ(kNoSerialPortToClearMessage, "Must open serial port to clear log");
}

TEST_P(SerialRequest, TheWorkerFeedsReceivedBytesToTheTerminal) {
  std::vector<std::string> lines;
  std::mutex lock;
  port_->SetMemo(&lines, &lock);
  port_->SetTerminal(true);
  // "ESC[2;3H" moves to the second line, third column, hence "  !".
  line_.Send("HI\x1b[2;3H!");
  ASSERT_TRUE(Eventually(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return lines == std::vector<std::string>{"HI", "  !"};
      },
      5s))
      << "terminal never showed the text";
  // In terminal mode, received bytes go to the screen instead of the input queue.
  EXPECT_TRUE(port_->Input().empty());
}

// Every TEST_P runs once over the pseudo-terminal and once over the in-memory line, with "Pty" or
// "Memory" in the test name.
INSTANTIATE_TEST_SUITE_P(Lines, SerialRequest, ::testing::Values(Line::Pty, Line::Memory),
                         [](const ::testing::TestParamInfo<Line>& row) {
                           return row.param == Line::Pty ? std::string("Pty") : std::string("Memory");
                         });
