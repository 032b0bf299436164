// The network link: construction, connecting, the protocol thread, block
// building (PostIt) and the outcome. The state machine itself is in
// network_link_pass.cpp.

#include "comm/lan/network_link.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "comm/stash.h"
#include "comm/transport/tcp_transport.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "settings/text_utils.h"

namespace {

// The longest a caller waits for the protocol thread before it looks at its
// stop and its limit again.
constexpr auto kCallerWaitStep = std::chrono::milliseconds(5);
// While a block waits for its answer the protocol thread looks this often.
constexpr auto kBusyPassInterval = std::chrono::milliseconds(1);

}  // namespace

LinkConnection ConnectTcp(const std::string& host, std::uint16_t port, Deadline deadline,
                          const orvex::stop_token& stop) {
  // The transport is handed over only when Connect succeeds; refused is read either way, so
  // callers can tell a refusal from a time-out.
  auto tcp = std::make_unique<TcpTransport>();
  LinkConnection connection;
  connection.result = tcp->Connect(host, port, deadline, stop);
  connection.refused = tcp->LastConnectRefused();
  if (connection.result.IsOk()) connection.transport = std::move(tcp);
  return connection;
}

std::string LanStateName(LanChannelState state) {
  switch (state) {
    case LcsIdle:
      return "LCS_Idle ";
    case LcsWaitAckNak:
      return "LCS_WaitAckNak ";
    case LcsReceiving:
      return "LCS_Receiving ";
    case LcsRecvDone:
      return "LCS_RecvDone ";
  }
  return "LCS_Idle ";
}

std::string ArcStatusName(AppReceiveStatus status) {
  return status == ArcReady ? "ARC_READY " : "ARC_IDLE ";
}

// --- creation and destruction ---------------------------------------------------

NetworkLink::NetworkLink(const LanTimings& timings, LinkConnector connector)
    : timings_(timings),
      oneSecond_(timings.oneSecond.count() > 0 ? timings.oneSecond : Seconds(1.0)),
      connector_(std::move(connector)) {
  // oneSecond_ falls back to one second when the configured value is not positive, so the answer
  // and receive times derived from it never collapse to zero.
  rxrecord_.FillPattern(0);
  cmdrecord_.FillPattern(kOutgoingFill);
  zerorecord_.buffer.fill(kLanBlank);
}

NetworkLink::StopScope::StopScope(NetworkLink& link, const orvex::stop_token& stop) : link_(link) {
  link_.cancel_.store(false);  // an earlier send's stop does not carry over
  if (stop.stop_possible()) callback_.emplace(stop, Raise{&link_});
}

NetworkLink::StopScope::~StopScope() {
  // The callback is removed before cancel_ is cleared, so a stop arriving during destruction
  // cannot leave cancel_ set for the next send.
  callback_.reset();
  link_.cancel_.store(false);
}

void NetworkLink::RaiseCancel() {
  cancel_.store(true);
  // A canceled link sends nothing more: its waits and writes end now.
  {
    std::lock_guard<std::mutex> lock(haltLock_);
    // Only Connect replaces halt_, so this halted token keeps ending the link's writes, pauses and
    // connects until then; Poke then wakes the thread at once instead of after its timer interval.
    halt_.request_stop();
  }
  Poke();
}

NetworkLink::~NetworkLink() {
  StopProtocol();
  std::lock_guard<std::mutex> lock(transportLock_);
  if (transport_) transport_->Close();
}

// --- address ----------------------------------------------------------------------

std::string NetworkLink::Host() const {
  std::lock_guard<std::mutex> lock(addressLock_);
  return host_;
}

void NetworkLink::SetHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(addressLock_);
  host_ = host;
}

std::uint16_t NetworkLink::Port() const {
  std::lock_guard<std::mutex> lock(addressLock_);
  return port_;
}

void NetworkLink::SetPort(std::uint16_t port) {
  std::lock_guard<std::mutex> lock(addressLock_);
  port_ = port;
}

Result NetworkLink::SetAddress(const std::string& hostAndPort) {
  const ResultWith<LanAddress> address = ParseLanAddress(hostAndPort);
  if (!address.IsOk()) return address.result;
  std::lock_guard<std::mutex> lock(addressLock_);
  host_ = address.value->host;
  port_ = address.value->port;
  return Result::Success();
}

// --- connecting -------------------------------------------------------------------

Result NetworkLink::ConnectTransport() {
  std::string host;
  std::uint16_t port = 0;
  {
    std::lock_guard<std::mutex> lock(addressLock_);
    host = host_;
    port = port_;
  }
  // The connect runs on copies made under addressLock_, so Host() and SetHost() never wait up to
  // connectTimeout; HaltToken lets StopProtocol or a cancel end the attempt.
  LinkConnection connection = connector_(host, port, DeadlineIn(timings_.connectTimeout), HaltToken());
  lastConnectRefused_.store(connection.refused);
  if (!connection.transport) {
    // A connector that gives no transport yet reports success still yields a failure naming host
    // and port.
    if (connection.result.IsOk())
      connection.result = Result::Failure("cannot connect to " + host + ":" + std::to_string(port));
    return connection.result;
  }
  {
    std::lock_guard<std::mutex> lock(transportLock_);
    if (transport_) transport_->Close();
    transport_ = std::move(connection.transport);
  }
  answersOwed_.store(0);  // answers of an earlier connection never arrive on this one
  stats_.connectcount.fetch_add(1);
  return Result::Success();
}

Result NetworkLink::Connect() {
  const std::string states = LanStateName(LanState()) + ArcStatusName(Status());
  // When the thread already runs with an open transport, nothing is restarted, so a second Connect
  // keeps the pending block and its connection.
  const bool already = protocol_.joinable() && TransportOpen();
  Stash(STOpenSocket, 0, states + (already ? "connecting already connected" : "connecting"));
  if (already) {
    Stash(STOpenSocket, 0, "connected");
    return Result::Success();
  }
  // halt_ needs a fresh stop_source here because StopProtocol has just requested stop on the old
  // one.
  StopProtocol();
  {
    std::lock_guard<std::mutex> lock(haltLock_);
    halt_ = orvex::stop_source();
  }
  quit_.store(false);
  linkOpen_.store(true);
  Result connected = ConnectTransport();
  if (connected.IsOk()) StartProtocol();
  Stash(STOpenSocket, 0, connected.IsOk() ? "connected" : "connect failed");
  return connected;
}

void NetworkLink::Disconnect(bool notifyPeer) {
  const bool connected = TransportOpen();
  Stash(STCloseSocket, 0,
        LanStateName(LanState()) + ArcStatusName(Status()) +
            (connected ? "disconnecting" : "disconnecting already disconnected socket"));
  // Let a running exchange finish, while the protocol thread runs it.
  const auto until = Clock::now() + timings_.disconnectWait;
  // WaitForPass caps each wait at kCallerWaitStep and clamps a negative remainder to zero, so a
  // cancel or the deadline is noticed within milliseconds.
  while (protocol_.joinable() && !Idle() && !StopRequested() && Clock::now() < until)
    WaitForPass(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
  // The thread is joined before the pending block is checked below, so no pass can answer it
  // between that check and GiveUp.
  linkOpen_.store(false);
  StopProtocol();
  {
    std::lock_guard<std::mutex> lock(transportLock_);
    if (transport_) notifyPeer ? transport_->Close() : transport_->Abort();
  }
  // Nothing sends the pending block any more.
  if (Status() == ArcReady)
    GiveUp("packet #" + std::to_string(cmdrecord_.Addr()) + " not sent: the link is closed",
           "the link is closed");
  Stash(STCloseSocket, 0, "disconnected");
}

bool NetworkLink::Connected() {
  return TransportOpen();
}

bool NetworkLink::TransportOpen() {
  std::lock_guard<std::mutex> lock(transportLock_);
  return transport_ && transport_->IsOpen();
}

// --- the protocol thread -------------------------------------------------------------

orvex::stop_token NetworkLink::HaltToken() const {
  std::lock_guard<std::mutex> lock(haltLock_);
  return halt_.get_token();
}

void NetworkLink::StartProtocol() {
  if (protocol_.joinable()) return;
  protocol_ = std::thread([this] { ProtocolLoop(); });
}

void NetworkLink::StopProtocol() {
  // Three steps are needed before join can return promptly: quit_ ends the loop, the halt ends a
  // pass blocked in a write, pause or connect, and Poke ends the loop's timed wait.
  quit_.store(true);
  {
    std::lock_guard<std::mutex> lock(haltLock_);
    halt_.request_stop();
  }
  Poke();
  if (protocol_.joinable()) protocol_.join();
}

void NetworkLink::Poke() {
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    // poked_ is set under wakeLock_ so the loop's wait predicate cannot miss it between its check
    // and its sleep.
    poked_ = true;
  }
  wake_.notify_all();
}

void NetworkLink::ProtocolLoop() {
  std::unique_lock<std::mutex> lock(wakeLock_);
  while (!quit_.load()) {
    // poked_ is cleared before the pass, so a Poke during RunPass makes the next wait return at
    // once; the lock is released so Poke and WaitForPass are not held up by the pass.
    poked_ = false;
    lock.unlock();
    try {
      RunPass();
    } catch (const std::exception& e) {
      ReportWorkerException("TTelnetSocket.lantimer", e);
    }
    passes_.fetch_add(1);
    passed_.notify_all();
    lock.lock();
    // While a block is pending or the wire is busy, passes run every kBusyPassInterval instead of
    // every timerInterval.
    const bool busy = Status() == ArcReady || LanState() != LcsIdle;
    wake_.wait_for(lock, busy ? kBusyPassInterval : timings_.timerInterval,
                   [this] { return poked_ || quit_.load(); });
  }
}

void NetworkLink::WaitForPass(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(wakeLock_);
  // The wait ends when any pass has completed since this sample, or after at most kCallerWaitStep,
  // so callers recheck their own stop and limit often.
  const std::uint64_t before = passes_.load();
  passed_.wait_for(
      lock,
      std::min<std::chrono::milliseconds>(std::max(limit, std::chrono::milliseconds(0)), kCallerWaitStep),
      [&] { return passes_.load() != before; });
}

// --- building blocks ------------------------------------------------------------------

NetworkLink::Seconds NetworkLink::AnswerTime(int blockSize, Seconds oneSecond) {
  // With a one-second protocol second: 80 bytes give 0.032 s, under half a second, so 0.8 s; 1012
  // bytes give 0.4048 s, also 0.8 s; 2012 bytes keep 0.8048 s.
  const Seconds t = 0.0004 * blockSize * oneSecond;
  return t < 0.5 * oneSecond ? 0.8 * oneSecond : t;
}

NetworkLink::Seconds NetworkLink::ReceiveTime(int blockSize, Seconds oneSecond) {
  // With one second, 80 bytes give max(0.032 s, 0.1667 s) = 0.1667 s, and 4012 bytes give 1.6048
  // s.
  return std::max(0.0004 * blockSize * oneSecond, oneSecond / 6);
}

void NetworkLink::BuildNextBlock(const std::string& text, std::size_t& i) {
  // Take a 5000-byte text. First, 5000 exceeds every capacity, so a 4012-byte block carries 4000
  // bytes. Then 1000 bytes remain, which the 1012 block holds only exactly, so a 2012-byte block
  // carries them.
  const LanBlockSize size = ChooseBlockSize(text.size() - i);
  maxXmitLen_ = size.size;
  writeTime_ = AnswerTime(maxXmitLen_, oneSecond_);
  const std::size_t len = std::min(text.size() - i, static_cast<std::size_t>(size.Capacity()));
  // The sequence number is nexttran_ before the increment below, so a link numbers its blocks 0,
  // 1, 2 and so on.
  BuildDataBlock(cmdrecord_, size, static_cast<std::uint32_t>(nexttran_),
                 reinterpret_cast<const std::uint8_t*>(text.data() + i), len);
  cmdptr_ = 0;
  i += len;
  ++nexttran_;
  stats_.nexttran.store(nexttran_);
  // blockFirst_ is the block's offset within all data built on this link, which BlockName reports
  // as a byte range.
  blockFirst_ = bytesBuilt_;
  bytesBuilt_ += len;
  retrycount_ = 0;
  blockWrites_ = 0;
  stats_.xmitcount.fetch_add(1);
  if (StashWanted(STLanBuild))
    TraceBlock(STLanBuild, static_cast<std::int32_t>(cmdrecord_.Addr()),
               "magic " + std::to_string(cmdrecord_.Magic(0)) + " uniqueid " +
                   std::to_string(cmdrecord_.Addr()) + " len " + std::to_string(cmdrecord_.Len()) + " crc " +
                   std::to_string(cmdrecord_.Crc()) + " ",
               cmdrecord_, maxXmitLen_);
  appReceiveStatus_.store(ArcReady);  // hands the block to the protocol thread
  // Poke gets the block written at the next pass instead of after up to timerInterval.
  Poke();
}

Result NetworkLink::PostIt(const std::string& text, orvex::stop_token stop) {
  const StopScope stopScope(*this, stop);
  std::size_t i = 0;
  while (i < text.size()) {
    // Each round checks for a cancel, a closed link and an earlier failure before touching the
    // block; an empty text skips the loop and returns the current outcome.
    if (StopRequested()) {
      RecordOutcome(Result::Cancel());
      break;
    }
    if (!LinkOpen()) {
      RecordOutcome(Result::Failure("network port " + Host() + " is not open"));
      break;
    }
    // stopped_ means the outcome is already failed or canceled, so no further block is built.
    if (stopped_.load()) break;
    // A block is built only while the status is ArcIdle; otherwise the protocol thread owns
    // cmdrecord_.
    if (appReceiveStatus_.load() == ArcIdle)
      BuildNextBlock(text, i);
    else
      WaitForPass(kCallerWaitStep);  // an answer frees the block at the protocol thread's next pass
  }
  return Outcome();
}

Result NetworkLink::WaitIdle(std::chrono::milliseconds limit, orvex::stop_token stop) {
  const StopScope stopScope(*this, stop);
  const auto until = Clock::now() + limit;
  while (!Idle()) {
    if (StopRequested()) {
      RecordOutcome(Result::Cancel());
      return Outcome();
    }
    // At the limit, an outcome already failed or canceled is returned as is; otherwise the message
    // tells an unanswered block from a wire that is merely busy.
    if (Clock::now() >= until) {
      if (stopped_.load()) return Outcome();
      const std::string within = " within " + std::to_string(limit.count()) + " ms";
      if (Status() == ArcReady) return Result::Failure("block " + BlockName() + " was not answered" + within);
      return Result::Failure("the link did not become idle" + within);
    }
    WaitForPass(kCallerWaitStep);
  }
  // One more pass over what has arrived: answers beyond those owed, sent
  // after the last acknowledgement, make every acknowledgement doubtful.
  if (protocol_.joinable()) {
    // Two more passes are awaited because the pass running when Poke is called may have begun
    // before the last bytes arrived, while the second begins after it; the 100 ms settle bounds
    // this wait.
    const std::uint64_t seen = passes_.load();
    const auto settle = Clock::now() + std::chrono::milliseconds(100);
    Poke();
    while (passes_.load() < seen + 2 && Clock::now() < settle) WaitForPass(kCallerWaitStep);
  }
  return Outcome();
}

std::string NetworkLink::BlockName() const {
  // The block's fields are stable only while it is pending.
  if (Status() != ArcReady) return "(none pending)";
  // A block at offset 4000 with len 1000 shows 4000 to 4999; an empty block at offset 0 shows 0 to
  // 0 instead of wrapping below zero.
  const std::uint64_t last = blockFirst_ + cmdrecord_.Len();
  return "#" + std::to_string(cmdrecord_.Addr()) + " (data bytes " + std::to_string(blockFirst_) + " to " +
         std::to_string(last == 0 ? 0 : last - 1) + ")";
}

// --- outcome ------------------------------------------------------------------------

void NetworkLink::RecordOutcome(const Result& result) {
  std::lock_guard<std::mutex> lock(resultLock_);
  // A later success or a second failure thus never overwrites the first failure or cancel, and
  // stopped_ mirrors it so loops need not take resultLock_.
  if (!result_.IsOk()) return;  // the first failure or cancel is the one that counts
  result_ = result;
  stopped_.store(!result.IsOk());
}

Result NetworkLink::Outcome() const {
  std::lock_guard<std::mutex> lock(resultLock_);
  return result_;
}

LanStatistics NetworkLink::Statistics() const {
  LanStatistics s;
  // Each counter is loaded on its own, so while the protocol thread runs the copy is not one
  // consistent snapshot.
  s.xmitcount = stats_.xmitcount.load();
  s.transmitcount = stats_.transmitcount.load();
  s.transmitbytes = stats_.transmitbytes.load();
  s.transmitbps = stats_.transmitbps.load();
  s.writesum = stats_.writesum.load();
  s.nakcount = stats_.nakcount.load();
  s.timeoutcount = stats_.timeoutcount.load();
  s.receivecount = stats_.receivecount.load();
  s.duplicaterecord = stats_.duplicaterecord.load();
  s.resendcount = stats_.resendcount.load();
  s.connectcount = stats_.connectcount.load();
  s.nextrecv = stats_.nextrecv.load();
  s.nexttran = stats_.nexttran.load();
  return s;
}

double NetworkLink::SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}
