/*
 * Simulates the cutter's end of a TCP block link. Run accepts one client at a time and hands it to
 * Serve, which reads with short timeouts and passes each byte to Feed. Feed gathers a block whose
 * length is set by its first byte and calls HandleBlock on the last byte; between blocks it takes
 * the client's ACK or NAK to the block sent by SendOwnBlock. Numbering, accepted counts and fault
 * counters live in the object and carry across connections, while partial-block state lives in
 * each Connection.
 */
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
using Clock = std::chrono::steady_clock;
// A block whose bytes stop coming for this long is dropped.
constexpr auto kBlockStall = std::chrono::seconds(2);
// A read waits this long for bytes before the loop looks at its stop again.
constexpr auto kReadWait = std::chrono::milliseconds(100);
constexpr auto kWriteWait = std::chrono::milliseconds(5000);
// After this many NAKs on one connection, our own block is no longer resent.
constexpr int kMaxOwnResends = 5;
}  // namespace

TcpCutter::TcpCutter(const SimOptions& options, SimReport& report, std::atomic<bool>& stop)
    : options_(options), report_(report), stop_(stop) {}

TcpCutter::~TcpCutter() {
  if (listen_ >= 0) ::close(listen_);
}

bool TcpCutter::Listen(std::string& error) {
  listen_ = BindSocket(SOCK_STREAM, options_.bind, options_.tcpPort, error);
  if (listen_ < 0) return false;
  port_ = BoundPort(listen_);
  return true;
}

void TcpCutter::Run() {
  // With --exit-after-job: the time by which a new connection must come.
  bool jobWaiting = false;
  Clock::time_point jobDeadline{};
  // The job deadline is checked only here, between connections, so a client that connects in time
  // postpones the stop; once jobWaiting is set, every later connection renews the deadline, even
  // one that brings no data.
  while (!stop_.load()) {
    if (jobWaiting && Clock::now() >= jobDeadline) {
      report_.Line("job complete");
      stop_.store(true);
      break;
    }
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = AcceptConnection(listen_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd < 0) continue;
    Connection c;
    c.link.Adopt(fd);
    c.peer = EndpointText(peer);
    // Cleared per connection so that only data accepted on this connection starts the job
    // deadline.
    jobData_ = false;
    report_.Line("connect " + c.peer);
    Serve(c);
    c.link.Disconnect(true);
    report_.Line("disconnect " + c.peer);
    if (options_.exitAfterJob && (jobData_ || jobWaiting)) {
      jobWaiting = true;
      jobDeadline = Clock::now() + std::chrono::milliseconds(JobGapMs(options_));
    }
  }
}

void TcpCutter::Serve(Connection& c) {
  if (options_.sendBlock) SendOwnBlock(c);
  while (!stop_.load()) {
    std::string in;
    // A timeout gives empty input; an error with no bytes ends the connection, but bytes that came
    // with an error are still fed.
    const Result read = c.link.Read(in, 4096, DeadlineIn(kReadWait));
    if (!read.IsOk() && in.empty()) {
      report_.Line("connection error " + read.message);
      return;
    }
    if (in.empty()) {
      if (!c.link.IsOpen()) return;
      // Only a block already begun is dropped after 2 s of silence; the next byte must then be a
      // block start.
      if (c.size > 0 && Clock::now() - c.lastByte > kBlockStall) {
        report_.Line("incomplete block dropped after " + std::to_string(c.got) + " bytes");
        c.size = 0;
        c.got = 0;
      }
      continue;
    }
    c.lastByte = Clock::now();
    for (char ch : in)
      if (!Feed(c, static_cast<std::uint8_t>(ch))) return;
  }
}

bool TcpCutter::Feed(Connection& c, std::uint8_t b) {
  if (c.size > 0) {
    c.rec.buffer[static_cast<std::size_t>(c.got++)] = b;
    // Example: for a block of size 8, the eighth byte makes got 8, the block is handled, and the
    // state resets even when the handler ends the connection.
    if (c.got < c.size) return true;
    const bool goOn = HandleBlock(c);
    c.size = 0;
    c.got = 0;
    return goOn;
  }
  // A start byte outside a block fixes its length; the same byte inside a block is plain data.
  if (IsBlockStartByte(b)) {
    c.size = BlockSizeForMagic(b);
    c.rec.buffer[0] = b;
    c.got = 1;
    return true;
  }
  // Between blocks: answers to our own block; anything else (blanks) is skipped.
  if (c.awaiting && (b == kLanAck || b == kLanNak)) {
    const std::string number = std::to_string(c.own.Addr());
    c.awaiting = false;
    if (b == kLanAck) {
      report_.Line("peer ack " + number);
      if (c.ownSent < options_.sendTimes) SendOwnBlock(c);
    } else {
      report_.Line("peer nak " + number);
      // Once the limit is passed, awaiting stays false and later answers are ignored.
      if (++c.ownNaks <= kMaxOwnResends) {
        --c.ownSent;  // the same sending again
        SendOwnBlock(c);
      }
    }
  }
  return true;
}

bool TcpCutter::HandleBlock(Connection& c) {
  const BlockCheck check = CheckBlock(c.rec, c.size);
  const std::uint32_t addr = c.rec.Addr();
  const std::string number = std::to_string(addr);
  const std::string name =
      "block " + number + " size " + std::to_string(c.size) + " len " + std::to_string(c.rec.Len());
  // Silent mode answers nothing, not even a NAK for a bad CRC.
  if (options_.silent) {
    report_.Line(name + " unanswered (silent)");
    return true;
  }
  if (check != BlockCheck::BcGood) {
    report_.Line(check == BlockCheck::BcBadCrc ? "block crc-error nak" : "block bad-length nak");
    Answer(c, kLanNak);
    return true;
  }
  // Non-data commands get no answer and do not count as the connection's first block.
  if (c.rec.Cmd() != P32Data) {
    report_.Line(name + " cmd " + std::to_string(c.rec.Cmd()) + " ignored");
    return true;
  }
  // Only a connection's first data block can restart numbering: with nextRecv_ 7, a new connection
  // starting at 0 sets it to 0, while one starting at 5 keeps 7 and 5 is a duplicate.
  if (c.firstBlock && addr == 0) nextRecv_ = 0;
  c.firstBlock = false;
  // naksGiven_ is never reset, so nakTimes caps injected NAKs for the whole run.
  if (options_.nakBlock >= 0 && addr == static_cast<std::uint64_t>(options_.nakBlock) &&
      naksGiven_ < options_.nakTimes) {
    ++naksGiven_;
    report_.Line(name + " nak (injected " + std::to_string(naksGiven_) + ")");
    Answer(c, kLanNak);
    return true;
  }
  // A duplicate is ACKed so the sender moves on, but its data is not written again.
  if (addr < nextRecv_) {
    report_.Line(name + " duplicate ack");
    Answer(c, kLanAck);
    return true;
  }
  nextRecv_ = addr + 1;
  report_.Data(c.rec.Bufferc(), c.rec.Len());
  ++accepted_;
  jobData_ = true;
  report_.Line(name + " ack");
  Answer(c, kLanAck);
  // Drops once per run, after the ACK: with dropAfter 3, the third accepted block is ACKed and
  // then the connection ends.
  if (options_.dropAfter > 0 && !dropped_ && accepted_ >= options_.dropAfter) {
    dropped_ = true;
    report_.Line("drop " + c.peer);
    return false;
  }
  return true;
}

void TcpCutter::Answer(Connection& c, std::uint8_t answer) {
  if (answer == kLanAck && options_.ackDelayMs > 0) {
    // A slow cutter: the sender must not count the block before this ACK.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.ackDelayMs);
    while (!stop_.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  c.link.Write(std::string_view(reinterpret_cast<const char*>(&answer), 1), DeadlineIn(kWriteWait), {});
}

void TcpCutter::SendOwnBlock(Connection& c) {
  // Built once per connection, with address 0, so every resend writes the same bytes.
  if (c.ownSize == 0) {
    const LanBlockSize size = ChooseBlockSize(options_.sendText.size());
    BuildDataBlock(c.own, size, 0, reinterpret_cast<const std::uint8_t*>(options_.sendText.data()),
                   options_.sendText.size());
    c.ownSize = size.size;
  }
  const Result sent = c.link.Write(std::string_view(c.own.Bytes(), static_cast<std::size_t>(c.ownSize)),
                                   DeadlineIn(kWriteWait), {});
  // A failed write neither counts as a sending nor sets awaiting.
  if (!sent.IsOk()) {
    report_.Line("send error " + sent.message);
    return;
  }
  ++c.ownSent;
  c.awaiting = true;
  report_.Line("sent block " + std::to_string(c.own.Addr()) + " len " + std::to_string(c.own.Len()));
}
