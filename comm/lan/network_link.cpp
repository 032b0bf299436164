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
  auto tcp = std::make_unique<TcpTransport>();
  LinkConnection connection;
  connection.result = tcp->Connect(host, port, deadline, stop);
  connection.refused = tcp->LastConnectRefused();
  if (connection.result.IsOk()) connection.transport = std::move(tcp);
  return connection;
}

std::string LanStateName(TLanChannelState state) {
  switch (state) {
    case LCS_Idle:
      return "LCS_Idle ";
    case LCS_WaitAckNak:
      return "LCS_WaitAckNak ";
    case LCS_Receiving:
      return "LCS_Receiving ";
    case LCS_RecvDone:
      return "LCS_RecvDone ";
  }
  return "LCS_Idle ";
}

std::string ArcStatusName(TAppReceiveStatus status) {
  return status == ARC_Ready ? "ARC_READY " : "ARC_IDLE ";
}

// --- creation and destruction ---------------------------------------------------

NetworkLink::NetworkLink(const TLanTimings& timings, LinkConnector connector)
    : FTimings(timings),
      FOneSecond(timings.oneSecond.count() > 0 ? timings.oneSecond : TSeconds(1.0)),
      connector_(std::move(connector)) {
  rxrecord.FillPattern(0);
  cmdrecord.FillPattern(kOutgoingFill);
  zerorecord.buffer.fill(kLanBlank);
}

NetworkLink::TStopScope::TStopScope(NetworkLink& link, const orvex::stop_token& stop) : FLink(link) {
  FLink.FCancel.store(false);  // an earlier send's stop does not carry over
  if (stop.stop_possible()) FCallback.emplace(stop, TRaise{&FLink});
}

NetworkLink::TStopScope::~TStopScope() {
  FCallback.reset();
  FLink.FCancel.store(false);
}

void NetworkLink::RaiseCancel() {
  FCancel.store(true);
  // A canceled link sends nothing more: its waits and writes end now.
  {
    std::lock_guard<std::mutex> lock(haltLock_);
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
  std::lock_guard<std::mutex> lock(FAddressLock);
  return FHost;
}

void NetworkLink::SetHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(FAddressLock);
  FHost = host;
}

std::uint16_t NetworkLink::Port() const {
  std::lock_guard<std::mutex> lock(FAddressLock);
  return FPort;
}

void NetworkLink::SetPort(std::uint16_t port) {
  std::lock_guard<std::mutex> lock(FAddressLock);
  FPort = port;
}

Result NetworkLink::SetAddress(const std::string& hostAndPort) {
  const ResultWith<TLanAddress> address = ParseLanAddress(hostAndPort);
  if (!address.IsOk()) return address.result;
  std::lock_guard<std::mutex> lock(FAddressLock);
  FHost = address.value->host;
  FPort = address.value->port;
  return Result::Success();
}

// --- connecting -------------------------------------------------------------------

Result NetworkLink::ConnectTransport() {
  std::string host;
  std::uint16_t port = 0;
  {
    std::lock_guard<std::mutex> lock(FAddressLock);
    host = FHost;
    port = FPort;
  }
  LinkConnection connection = connector_(host, port, DeadlineIn(FTimings.connectTimeout), HaltToken());
  lastConnectRefused_.store(connection.refused);
  if (!connection.transport) {
    if (connection.result.IsOk())
      connection.result = Result::Failure("cannot connect to " + host + ":" + std::to_string(port));
    return connection.result;
  }
  {
    std::lock_guard<std::mutex> lock(transportLock_);
    if (transport_) transport_->Close();
    transport_ = std::move(connection.transport);
  }
  FAnswersOwed.store(0);  // answers of an earlier connection never arrive on this one
  FStats.connectcount.fetch_add(1);
  return Result::Success();
}

Result NetworkLink::Connect() {
  const std::string states = LanStateName(LanState()) + ArcStatusName(Status());
  const bool already = protocol_.joinable() && TransportOpen();
  stash(STOpenSocket, 0, states + (already ? "connecting already connected" : "connecting"));
  if (already) {
    stash(STOpenSocket, 0, "connected");
    return Result::Success();
  }
  StopProtocol();
  {
    std::lock_guard<std::mutex> lock(haltLock_);
    halt_ = orvex::stop_source();
  }
  quit_.store(false);
  FLinkOpen.store(true);
  Result connected = ConnectTransport();
  if (connected.IsOk()) StartProtocol();
  stash(STOpenSocket, 0, connected.IsOk() ? "connected" : "connect failed");
  return connected;
}

void NetworkLink::Disconnect(bool notifyPeer) {
  const bool connected = TransportOpen();
  stash(STCloseSocket, 0,
        LanStateName(LanState()) + ArcStatusName(Status()) +
            (connected ? "disconnecting" : "disconnecting already disconnected socket"));
  // Let a running exchange finish, while the protocol thread runs it.
  const auto until = TClock::now() + FTimings.disconnectWait;
  while (protocol_.joinable() && !Idle() && !StopRequested() && TClock::now() < until)
    WaitForPass(std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()));
  FLinkOpen.store(false);
  StopProtocol();
  {
    std::lock_guard<std::mutex> lock(transportLock_);
    if (transport_) notifyPeer ? transport_->Close() : transport_->Abort();
  }
  // Nothing sends the pending block any more.
  if (Status() == ARC_Ready)
    GiveUp("packet #" + std::to_string(cmdrecord.addr()) + " not sent: the link is closed",
           "the link is closed");
  stash(STCloseSocket, 0, "disconnected");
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
    poked_ = true;
  }
  wake_.notify_all();
}

void NetworkLink::ProtocolLoop() {
  std::unique_lock<std::mutex> lock(wakeLock_);
  while (!quit_.load()) {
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
    const bool busy = Status() == ARC_Ready || LanState() != LCS_Idle;
    wake_.wait_for(lock, busy ? kBusyPassInterval : FTimings.timerInterval,
                   [this] { return poked_ || quit_.load(); });
  }
}

void NetworkLink::WaitForPass(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(wakeLock_);
  const std::uint64_t before = passes_.load();
  passed_.wait_for(
      lock,
      std::min<std::chrono::milliseconds>(std::max(limit, std::chrono::milliseconds(0)), kCallerWaitStep),
      [&] { return passes_.load() != before; });
}

// --- building blocks ------------------------------------------------------------------

NetworkLink::TSeconds NetworkLink::AnswerTime(int blockSize, TSeconds oneSecond) {
  const TSeconds t = 0.0004 * blockSize * oneSecond;
  return t < 0.5 * oneSecond ? 0.8 * oneSecond : t;
}

NetworkLink::TSeconds NetworkLink::ReceiveTime(int blockSize, TSeconds oneSecond) {
  return std::max(0.0004 * blockSize * oneSecond, oneSecond / 6);
}

void NetworkLink::BuildNextBlock(const std::string& text, std::size_t& i) {
  const TLanBlockSize size = ChooseBlockSize(text.size() - i);
  MaxXmitLen = size.size;
  WriteTime = AnswerTime(MaxXmitLen, FOneSecond);
  const std::size_t len = std::min(text.size() - i, static_cast<std::size_t>(size.capacity()));
  BuildDataBlock(cmdrecord, size, static_cast<std::uint32_t>(nexttran),
                 reinterpret_cast<const std::uint8_t*>(text.data() + i), len);
  cmdptr = 0;
  i += len;
  ++nexttran;
  FStats.nexttran.store(nexttran);
  FBlockFirst = FBytesBuilt;
  FBytesBuilt += len;
  retrycount = 0;
  FBlockWrites = 0;
  FStats.xmitcount.fetch_add(1);
  if (StashWanted(STLanBuild))
    TraceBlock(STLanBuild, static_cast<std::int32_t>(cmdrecord.addr()),
               "magic " + std::to_string(cmdrecord.magic(0)) + " uniqueid " +
                   std::to_string(cmdrecord.addr()) + " len " + std::to_string(cmdrecord.len()) + " crc " +
                   std::to_string(cmdrecord.crc()) + " ",
               cmdrecord, MaxXmitLen);
  AppReceiveStatus.store(ARC_Ready);  // hands the block to the protocol thread
  Poke();
}

Result NetworkLink::PostIt(const std::string& text, orvex::stop_token stop) {
  const TStopScope stopScope(*this, stop);
  std::size_t i = 0;
  while (i < text.size()) {
    if (StopRequested()) {
      RecordOutcome(Result::Cancel());
      break;
    }
    if (!LinkOpen()) {
      RecordOutcome(Result::Failure("network port " + Host() + " is not open"));
      break;
    }
    if (FStopped.load()) break;
    if (AppReceiveStatus.load() == ARC_Idle)
      BuildNextBlock(text, i);
    else
      WaitForPass(kCallerWaitStep);  // an answer frees the block at the protocol thread's next pass
  }
  return Outcome();
}

Result NetworkLink::WaitIdle(std::chrono::milliseconds limit, orvex::stop_token stop) {
  const TStopScope stopScope(*this, stop);
  const auto until = TClock::now() + limit;
  while (!Idle()) {
    if (StopRequested()) {
      RecordOutcome(Result::Cancel());
      return Outcome();
    }
    if (TClock::now() >= until) {
      if (FStopped.load()) return Outcome();
      const std::string within = " within " + std::to_string(limit.count()) + " ms";
      if (Status() == ARC_Ready)
        return Result::Failure("block " + BlockName() + " was not answered" + within);
      return Result::Failure("the link did not become idle" + within);
    }
    WaitForPass(kCallerWaitStep);
  }
  // One more pass over what has arrived: answers beyond those owed, sent
  // after the last acknowledgement, make every acknowledgement doubtful.
  if (protocol_.joinable()) {
    const std::uint64_t seen = passes_.load();
    const auto settle = TClock::now() + std::chrono::milliseconds(100);
    Poke();
    while (passes_.load() < seen + 2 && TClock::now() < settle) WaitForPass(kCallerWaitStep);
  }
  return Outcome();
}

std::string NetworkLink::BlockName() const {
  // The block's fields are stable only while it is pending.
  if (Status() != ARC_Ready) return "(none pending)";
  const std::uint64_t last = FBlockFirst + cmdrecord.len();
  return "#" + std::to_string(cmdrecord.addr()) + " (data bytes " + std::to_string(FBlockFirst) + " to " +
         std::to_string(last == 0 ? 0 : last - 1) + ")";
}

// --- outcome ------------------------------------------------------------------------

void NetworkLink::RecordOutcome(const Result& result) {
  std::lock_guard<std::mutex> lock(FResultLock);
  if (!FResult.IsOk()) return;  // the first failure or cancel is the one that counts
  FResult = result;
  FStopped.store(!result.IsOk());
}

Result NetworkLink::Outcome() const {
  std::lock_guard<std::mutex> lock(FResultLock);
  return FResult;
}

TLanStatistics NetworkLink::Statistics() const {
  TLanStatistics s;
  s.xmitcount = FStats.xmitcount.load();
  s.transmitcount = FStats.transmitcount.load();
  s.transmitbytes = FStats.transmitbytes.load();
  s.transmitbps = FStats.transmitbps.load();
  s.writesum = FStats.writesum.load();
  s.nakcount = FStats.nakcount.load();
  s.timeoutcount = FStats.timeoutcount.load();
  s.receivecount = FStats.receivecount.load();
  s.duplicaterecord = FStats.duplicaterecord.load();
  s.resendcount = FStats.resendcount.load();
  s.connectcount = FStats.connectcount.load();
  s.nextrecv = FStats.nextrecv.load();
  s.nexttran = FStats.nexttran.load();
  return s;
}

double NetworkLink::SecondsSince(TClock::time_point t) {
  return std::chrono::duration<double>(TClock::now() - t).count();
}
