// The serial port against a pseudo-terminal: the test plays the cutter on
// the master side, the port opens the slave side as its device.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/serial/serial.h"
#include "comm/stash.h"
#include "comm/transport/tty_device.h"
#include "geometry/utils.h"
#include "settings/stop_token.h"
#include "settings/time_text.h"
#include "tests/comm/serial_fixture.h"

using namespace std::chrono_literals;

namespace {

// The fixture adds a port factory and a job generator on top of SerialFixture, whose cutter_ owns
// the master side, and which also provides the log the tests search and the dir_ helper.
class SerialPty : public SerialFixture {
 protected:
  // Only parity, stop bits and the device name vary between tests. The first test shows that the
  // opened device is 8N1 at 38400 whatever parity and stop bits are passed here.
  std::unique_ptr<Serial> OpenPort(ParityMode parity = ParityNone, StopBitCount stopBits = StopBits1,
                                   const std::string& deviceName = "") {
    return std::make_unique<Serial>(cutter_.SlavePath(), 38400, parity, 8, stopBits, 20000, ThAuto, true,
                                    deviceName);
  }

  // Builds exactly n bytes of "PD<i>;" commands, with i wrapping at 9973. The resize cuts off the
  // last command, so a job can end mid-command. For example, n=10 builds "PD0;PD1;PD2;" (12 bytes)
  // and keeps "PD0;PD1;PD".
  static std::string Job(std::size_t n) {
    std::string job;
    for (std::size_t i = 0; job.size() < n; ++i) job += "PD" + std::to_string(i % 9973) + ";";
    job.resize(n);
    return job;
  }
};

// Starts a thread that runs action once the cutter has received n bytes.
std::thread WhenReceived(PtyCutter& cutter, std::size_t n, std::function<void()> action) {
  // The cutter is captured by reference, so the caller must join the thread before the cutter goes
  // away. If the bytes do not arrive within 20 s, the thread ends without running the action.
  return std::thread([&cutter, n, action] {
    if (cutter.WaitForBytes(n, 20s)) action();
  });
}

}  // namespace

TEST_F(SerialPty, OpensTheDeviceRawAt38400With8N1WhateverTheSettingsSay) {
  // Even parity and two stop bits are asked for here. The assertions below expect neither of them
  // on the device.
  auto port = OpenPort(ParityEven, StopBits2, "Cutter");
  ASSERT_TRUE(port->OpenOk()) << port->OpenError();
  ASSERT_GE(port->Handle(), 0);

  termios tio{};
  ASSERT_EQ(tcgetattr(port->Handle(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "no parity, one stop bit, no flow control";
  EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  // In raw mode there is no line editing, no echo and no signal characters, so every byte reaches
  // the port as data.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // With VMIN at 0 a read returns at once with whatever is there, and the file is also
  // non-blocking.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_NE(fcntl(port->Handle(), F_GETFL) & O_NONBLOCK, 0);

  // The log line names both the device path and the name given to the port.
  EXPECT_NE(LogText().find("port " + cutter_.SlavePath() + " pname Cutter opened"), std::string::npos);
}

TEST_F(SerialPty, PortsThatCannotOpenStayClosedWithTheSystemsReason) {
  const std::string regularFile = dir_.File("not-a-terminal");
  WriteWholeFile(regularFile, "x");
  struct Case {
    std::string path;
    int error;
  };
  // Each case pairs a path with the errno whose system text the open error must quote.
  const Case cases[] = {
      {dir_.File("no-such-device"), ENOENT},
      {"None", ENOENT},  // only "none" and "keiner" are null ports
      {regularFile, ENOTTY},
      // A NUL byte must not cut the name short and open the pty instead.
      {cutter_.SlavePath() + std::string(1, '\0') + "x", EINVAL},
  };
  for (const Case& c : cases) {
    Serial port(c.path, 38400, ParityNone, 8, StopBits1, 20000, ThAuto, true, "");
    EXPECT_FALSE(port.OpenOk()) << c.path;
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_TRUE(port.ErrorOccurred());
    // A failed open counts as exactly one error.
    EXPECT_EQ(port.ErrorCount(), 1);
    // With an empty device name, the message repeats the path after "pname=".
    const std::string expected =
        "Unable to open port " + c.path + " : " + SystemErrorText(c.error) + " pname=" + c.path;
    EXPECT_EQ(port.OpenError(), expected);
    EXPECT_NE(LogText().find(expected), std::string::npos);
  }
}

TEST_F(SerialPty, BytesFromTheCutterReachTheInputQueue) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  // CR, NUL and 0xFF are included to show that raw mode passes them unchanged.
  cutter_.Send(std::string("OK\r\0\xFF", 5));
  ASSERT_TRUE(PumpUntil(*port, [&] { return port->Input().Count() == 5; }));
  std::string got;
  // GetByte returns a negative value once the queue is empty, which ends the loop.
  for (int b = port->Input().GetByte(); b >= 0; b = port->Input().GetByte()) got += static_cast<char>(b);
  EXPECT_EQ(got, std::string("OK\r\0\xFF", 5));
}

TEST_F(SerialPty, A20000ByteJobArrivesWholeInPacedChunksOfAtMost4000Bytes) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  port->SetReadTimeout(300ms);
  // The stash is cleared after enabling it, so that only the write passes of this send are counted
  // below.
  TheStash().SetEnabled(true);
  StashFree();

  const std::string job = Job(20000);
  const Result result = port->SendMessage(job, TransferKind::Job);
  // The stash is turned off right after the send, so later activity adds no entries.
  TheStash().SetEnabled(false);

  EXPECT_TRUE(result.IsOk()) << result.message;
  ASSERT_TRUE(cutter_.WaitForBytes(job.size(), 5s));
  EXPECT_EQ(cutter_.Received(), job) << "whole, in order, and no CR after a cut job";

  // Every write pass took at most 4000 bytes...
  std::int64_t written = 0;
  int passes = 0;
  for (const StashEntry& e : TheStash().Entries()) {
    if (e.what != STWriteStart) continue;
    EXPECT_LE(e.howmany, 4000);
    written += e.howmany;
    ++passes;
  }
  EXPECT_EQ(written, 20000);
  // 20000 bytes in chunks of at most 4000 gives exactly five passes.
  EXPECT_EQ(passes, 5);
  StashFree();
  // ...and on the wire each chunk is followed by a pause.
  const auto bursts = cutter_.Bursts(150ms);
  EXPECT_EQ(bursts.size(), 5u);
  for (const std::string& burst : bursts) EXPECT_LE(burst.size(), 4000u);
}

TEST_F(SerialPty, AnIdlePortClosesAndTheNextSendReopensIt) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  // The short read timeout lets the idle close happen within the test.
  port->SetReadTimeout(100ms);
  ASSERT_TRUE(PumpUntil(*port, [&] { return port->Handle() == -1; })) << "the idle timer closes the port";
  EXPECT_FALSE(port->OpenOk());

  // The send reopens the closed port on its own.
  EXPECT_TRUE(port->SendMessage("IN", TransferKind::Command).IsOk());
  EXPECT_GE(port->Handle(), 0);
  EXPECT_TRUE(cutter_.WaitForBytes(3, 2s));
  EXPECT_EQ(cutter_.Received(), "IN\r");

  // Without auto-close the port stays open through several idle periods.
  port->SetAutoClose(false);
  // This starts a fresh idle period. The loop then covers four 100 ms periods, polling every 10
  // ms, so any idle close would have had its chance to fire.
  port->RestartIdleTimer();
  const auto until = std::chrono::steady_clock::now() + 400ms;
  while (std::chrono::steady_clock::now() < until) {
    port->Poll();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(port->Handle(), 0);
}

TEST_F(SerialPty, AnUnpluggedDeviceStopsTheSendWhichReportsTheFailure) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  port->SetReadTimeout(200ms);
  // The device is unplugged once the first 4000-byte chunk has arrived, so the failure happens in
  // the middle of the job.
  std::thread unplug = WhenReceived(cutter_, 4000, [&] { cutter_.Unplug(); });

  const Result result = port->SendMessage(Job(20000), TransferKind::Job);
  unplug.join();

  EXPECT_EQ(result.status, ResultStatus::Failed);
  EXPECT_NE(result.message.find("serial port"), std::string::npos) << result.message;
  EXPECT_NE(result.message.find(cutter_.SlavePath()), std::string::npos) << result.message;
  EXPECT_TRUE(port->ErrorOccurred());
  EXPECT_GE(port->ErrorCount(), 1);
  EXPECT_EQ(port->Handle(), -1) << "the broken port is closed";
  EXPECT_NE(LogText().find(result.message), std::string::npos);

  // The device is gone: the next send cannot open it and says so.
  const Result again = port->SendMessage("IN", TransferKind::Command);
  EXPECT_EQ(again.status, ResultStatus::Failed);
  EXPECT_FALSE(again.message.empty());
}

TEST_F(SerialPty, AStopDuringASendClosesThePortAndDiscardsTheRest) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  port->SetReadTimeout(200ms);
  orvex::stop_source stop;
  // The stop is requested once the first chunk has arrived, while the rest of the job is still
  // pending.
  std::thread cancel = WhenReceived(cutter_, 4000, [&] { stop.request_stop(); });

  const Result result = port->SendMessage(Job(20000), TransferKind::Job, stop.get_token());
  cancel.join();

  EXPECT_EQ(result.status, ResultStatus::Canceled);
  EXPECT_EQ(port->Handle(), -1);
  // The pause lets any bytes still in flight arrive before checking that the job stayed
  // incomplete.
  std::this_thread::sleep_for(100ms);
  EXPECT_LT(cutter_.Received().size(), 20000u);

  // With its stop requested a send sends nothing at all; the next send,
  // with its own token, is not affected.
  EXPECT_EQ(port->SendMessage("IN", TransferKind::Command, stop.get_token()).status, ResultStatus::Canceled);
  EXPECT_TRUE(port->SendMessage("IN", TransferKind::Command).IsOk());
  EXPECT_TRUE(cutter_.WaitForBytes(cutter_.Received().size(), 2s));
}

TEST_F(SerialPty, AnAbsentDeviceFailsTheSendAndEndsTheWorker) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  std::atomic<bool> present{true};
  port->SetPortPresent(&present);
  // The port is told the device is gone before the send starts.
  present = false;
  const Result result = port->SendMessage("IN", TransferKind::Command);
  EXPECT_EQ(result.status, ResultStatus::Failed);
  EXPECT_TRUE(port->ErrorOccurred());
  std::this_thread::sleep_for(100ms);
  // The wait gives any stray bytes time to appear; none may reach the cutter.
  EXPECT_EQ(cutter_.Received(), "");
}

TEST_F(SerialPty, SetbaudClosesThePortAndTheNextActivityReopensAtTheNewSpeed) {
  auto port = OpenPort();
  ASSERT_GE(port->Handle(), 0);
  port->Setbaud(9600);
  EXPECT_EQ(port->Handle(), -1);
  // Restarting the idle timer is the activity that reopens the port, as the next assertion shows.
  port->RestartIdleTimer();
  ASSERT_GE(port->Handle(), 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(port->Handle(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
}

TEST_F(SerialPty, CharacterLogLinesReachTheLog) {
  auto port = OpenPort();
  ASSERT_TRUE(port->OpenOk());
  // Even with a log callback installed, the character lines are expected in the log itself, under
  // "mainform.logmessage".
  port->SetOnLogMessage([](const std::string&, bool) {});
  port->SetCharLog(true);
  cutter_.Send("A\x1b");
  // Each received byte is logged as "<" + its text + "!", so ESC shows as "<#27!" and 'A' as
  // "<A!".
  ASSERT_TRUE(PumpUntil(*port, [&] { return LogText().find("<#27!") != std::string::npos; }));
  const std::string text = LogText();
  EXPECT_NE(text.find("mainform.logmessage"), std::string::npos);
  EXPECT_NE(text.find("<A!"), std::string::npos);
  EXPECT_TRUE(port->Msg().empty()) << "lines written are taken off the list";
}

TEST(SerialByteText, PrintableBytesCrAndLfStayOthersBecomeTheirCode) {
  // Bytes 32 to 126, CR and LF keep their own character. Any other byte, including DEL (127) and
  // bytes above 127, becomes "#" plus its decimal value.
  const std::pair<std::uint8_t, std::string> cases[] = {{65, "A"},     {13, "\r"},  {10, "\n"},
                                                        {0, "#0"},     {27, "#27"}, {127, "#127"},
                                                        {200, "#200"}, {32, " "},   {126, "~"}};
  for (const auto& [byte, text] : cases) EXPECT_EQ(Serial::ByteToString(byte), text) << int(byte);
}
