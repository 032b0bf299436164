#include "tcp_cutter.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "settings/platform.h"
#include "sim_socket.h"

namespace {
using TClock = std::chrono::steady_clock;
// A block whose bytes stop coming for this long is dropped.
constexpr auto kBlockStall = std::chrono::seconds(2);
// A read waits this long for bytes before the loop looks at its stop again.
constexpr auto kReadWait = std::chrono::milliseconds(100);
constexpr auto kWriteWait = std::chrono::milliseconds(5000);
constexpr int kMaxOwnResends = 5;
}  // namespace

TTcpCutter::TTcpCutter(const TSimOptions& options, TSimReport& report, std::atomic<bool>& stop)
    : FOptions(options), FReport(report), FStop(stop) {}

TTcpCutter::~TTcpCutter() {
  if (FListen >= 0) ::close(FListen);
}

bool TTcpCutter::Listen(std::string& error) {
  FListen = BindSocket(SOCK_STREAM, FOptions.bind, FOptions.tcpPort, error);
  if (FListen < 0) return false;
  FPort = BoundPort(FListen);
  return true;
}

void TTcpCutter::Run() {
  // With --exit-after-job: the time by which a new connection must come.
  bool jobWaiting = false;
  TClock::time_point jobDeadline{};
  while (!FStop.load()) {
    if (jobWaiting && TClock::now() >= jobDeadline) {
      FReport.Line("job complete");
      FStop.store(true);
      break;
    }
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = AcceptConnection(FListen, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd < 0) continue;
    TConnection c;
    c.link.Adopt(fd);
    c.peer = EndpointText(peer);
    FJobData = false;
    FReport.Line("connect " + c.peer);
    Serve(c);
    c.link.Disconnect(true);
    FReport.Line("disconnect " + c.peer);
    if (FOptions.exitAfterJob && (FJobData || jobWaiting)) {
      jobWaiting = true;
      jobDeadline = TClock::now() + std::chrono::milliseconds(JobGapMs(FOptions));
    }
  }
}

void TTcpCutter::Serve(TConnection& c) {
  if (FOptions.sendBlock) SendOwnBlock(c);
  while (!FStop.load()) {
    std::string in;
    const Result read = c.link.Read(in, 4096, DeadlineIn(kReadWait));
    if (!read.IsOk() && in.empty()) {
      FReport.Line("connection error " + read.message);
      return;
    }
    if (in.empty()) {
      if (!c.link.IsOpen()) return;
      if (c.size > 0 && TClock::now() - c.lastByte > kBlockStall) {
        FReport.Line("incomplete block dropped after " + std::to_string(c.got) + " bytes");
        c.size = 0;
        c.got = 0;
      }
      continue;
    }
    c.lastByte = TClock::now();
    for (char ch : in)
      if (!Feed(c, static_cast<std::uint8_t>(ch))) return;
  }
}

bool TTcpCutter::Feed(TConnection& c, std::uint8_t b) {
  if (c.size > 0) {
    c.rec.buffer[static_cast<std::size_t>(c.got++)] = b;
    if (c.got < c.size) return true;
    const bool goOn = HandleBlock(c);
    c.size = 0;
    c.got = 0;
    return goOn;
  }
  if (IsBlockStartByte(b)) {
    c.size = BlockSizeForMagic(b);
    c.rec.buffer[0] = b;
    c.got = 1;
    return true;
  }
  // Between blocks: answers to our own block; anything else (blanks) is skipped.
  if (c.awaiting && (b == kLanAck || b == kLanNak)) {
    const std::string number = std::to_string(c.own.addr());
    c.awaiting = false;
    if (b == kLanAck) {
      FReport.Line("peer ack " + number);
      if (c.ownSent < FOptions.sendTimes) SendOwnBlock(c);
    } else {
      FReport.Line("peer nak " + number);
      if (++c.ownNaks <= kMaxOwnResends) {
        --c.ownSent;  // the same sending again
        SendOwnBlock(c);
      }
    }
  }
  return true;
}

bool TTcpCutter::HandleBlock(TConnection& c) {
  const TBlockCheck check = CheckBlock(c.rec, c.size);
  const std::uint32_t addr = c.rec.addr();
  const std::string number = std::to_string(addr);
  const std::string name =
      "block " + number + " size " + std::to_string(c.size) + " len " + std::to_string(c.rec.len());
  if (FOptions.silent) {
    FReport.Line(name + " unanswered (silent)");
    return true;
  }
  if (check != TBlockCheck::BC_Good) {
    FReport.Line(check == TBlockCheck::BC_BadCrc ? "block crc-error nak" : "block bad-length nak");
    Answer(c, kLanNak);
    return true;
  }
  if (c.rec.cmd() != P32_Data) {
    FReport.Line(name + " cmd " + std::to_string(c.rec.cmd()) + " ignored");
    return true;
  }
  if (c.firstBlock && addr == 0) FNextRecv = 0;
  c.firstBlock = false;
  if (FOptions.nakBlock >= 0 && addr == static_cast<std::uint64_t>(FOptions.nakBlock) &&
      FNaksGiven < FOptions.nakTimes) {
    ++FNaksGiven;
    FReport.Line(name + " nak (injected " + std::to_string(FNaksGiven) + ")");
    Answer(c, kLanNak);
    return true;
  }
  if (addr < FNextRecv) {
    FReport.Line(name + " duplicate ack");
    Answer(c, kLanAck);
    return true;
  }
  FNextRecv = addr + 1;
  FReport.Data(c.rec.bufferc(), c.rec.len());
  ++FAccepted;
  FJobData = true;
  FReport.Line(name + " ack");
  Answer(c, kLanAck);
  if (FOptions.dropAfter > 0 && !FDropped && FAccepted >= FOptions.dropAfter) {
    FDropped = true;
    FReport.Line("drop " + c.peer);
    return false;
  }
  return true;
}

void TTcpCutter::Answer(TConnection& c, std::uint8_t answer) {
  if (answer == kLanAck && FOptions.ackDelayMs > 0) {
    // A slow cutter: the sender must not count the block before this ACK.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.ackDelayMs);
    while (!FStop.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  c.link.Write(std::string_view(reinterpret_cast<const char*>(&answer), 1), DeadlineIn(kWriteWait), {});
}

void TTcpCutter::SendOwnBlock(TConnection& c) {
  if (c.ownSize == 0) {
    const TLanBlockSize size = ChooseBlockSize(FOptions.sendText.size());
    BuildDataBlock(c.own, size, 0, reinterpret_cast<const std::uint8_t*>(FOptions.sendText.data()),
                   FOptions.sendText.size());
    c.ownSize = size.size;
  }
  const Result sent = c.link.Write(std::string_view(c.own.bytes(), static_cast<std::size_t>(c.ownSize)),
                                   DeadlineIn(kWriteWait), {});
  if (!sent.IsOk()) {
    FReport.Line("send error " + sent.message);
    return;
  }
  ++c.ownSent;
  c.awaiting = true;
  FReport.Line("sent block " + std::to_string(c.own.addr()) + " len " + std::to_string(c.own.len()));
}
