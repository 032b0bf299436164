// The network link: construction, connecting, the timer thread, block
// building (PostIt) and the outcome. The state machine itself is in
// network_link_pass.cpp.

#include "comm/network_link.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "settings/log.h"
#include "comm/serial.h"
#include "comm/stash.h"
#include "settings/text_utils.h"
#include "settings/stop_token.h"

namespace {
}  // namespace

// The trailing space lets traces join a channel-state name and a status name directly. A value
// outside the four cases falls through to "LCS_Idle ".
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

// Any status other than ARC_Ready is named "ARC_IDLE ".
std::string ArcStatusName(TAppReceiveStatus status) { return status == ARC_Ready ? "ARC_READY " : "ARC_IDLE "; }

// --- creation and destruction ---------------------------------------------------

NetworkLink::NetworkLink(const TLanTimings& timings)
    : FTimings(timings), FOneSecond(timings.oneSecond.count() > 0 ? timings.oneSecond : TSeconds(1.0)) {
  // FOneSecond falls back to one real second when timings.oneSecond is zero or negative, so
  // AnswerTime and ReceiveTime never scale to zero. The received block starts zero-filled, the
  // outgoing one with kOutgoingFill, and zerorecord with blanks.
  rxrecord.FillPattern(0);
  cmdrecord.FillPattern(kOutgoingFill);
  zerorecord.buffer.fill(kLanBlank);
}

std::unique_ptr<NetworkLink> NetworkLink::CreateMe(const TLanTimings& timings) {
  return std::make_unique<NetworkLink>(timings);
}

// TRaise only sets FCancel, which StopRequested() reads. A token that can never stop registers no
// callback, so FCancel stays false for the whole scope.
NetworkLink::TStopScope::TStopScope(NetworkLink& link, const orvex::stop_token& stop) : FLink(link) {
  FLink.FCancel.store(false);  // an earlier send's stop does not carry over
  if (stop.stop_possible()) FCallback.emplace(stop, TRaise{&FLink});
}

NetworkLink::TStopScope::~TStopScope() {
  // The callback is dropped before FCancel is cleared; in the other order, a stop raised between
  // the two steps would leave FCancel set for the next send.
  FCallback.reset();
  FLink.FCancel.store(false);
}

NetworkLink::~NetworkLink() {
  // Order matters here. FShutdown ends write waits and the Disconnect loop, and the epoch bump
  // makes a connect in progress give up. FTimerQuit is then set under FTimerLock and the thread
  // woken and joined, so no timer pass touches FTransport once it is closed.
  FShutdown.store(true);
  FEpoch.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(FTimerLock);
    FTimerQuit = true;
  }
  FTimerWake.notify_all();
  if (FTimerThread.joinable()) FTimerThread.join();
  FTransport.Disconnect(true);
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

bool NetworkLink::SetAddress(const std::string& hostAndPort, std::string& error) {
  TLanAddress address;
  if (!ParseLanAddress(hostAndPort, address, error)) return false;
  std::lock_guard<std::mutex> lock(FAddressLock);
  FHost = address.host;
  FPort = address.port;
  return true;
}

std::string NetworkLink::LastConnectError() const {
  std::lock_guard<std::mutex> lock(FAddressLock);
  return FConnectError;
}

// --- connecting -------------------------------------------------------------------

bool NetworkLink::ConnectTransport(std::string& error) {
  // Host and port are copied out so FAddressLock is not held through a connect that may last
  // connectTimeout; otherwise Host() or LastConnectError() would block for that long.
  std::string host;
  std::uint16_t port = 0;
  {
    std::lock_guard<std::mutex> lock(FAddressLock);
    host = FHost;
    port = FPort;
  }
  // The connect keeps trying only while no stop is requested and FEpoch still holds this value; a
  // Disconnect or the destructor bumps it and so cuts the attempt short.
  const std::uint64_t epoch = FEpoch.load();
  const bool ok = FTransport.Connect(
      host, port, FTimings.connectTimeout,
      [this, epoch] { return !StopRequested() && FEpoch.load() == epoch; }, error);
  {
    std::lock_guard<std::mutex> lock(FAddressLock);
    // A successful connect clears the previous error.
    FConnectError = ok ? std::string() : error;
  }
  if (ok) {
    FAnswersOwed.store(0);  // answers of an earlier connection never arrive on this one
    FStats.connectcount.fetch_add(1);
    StartTimer();
  }
  return ok;
}

bool NetworkLink::Connect() {
  const std::string states = LanStateName(LanState()) + ArcStatusName(Status());
  const bool already = FTransport.Connected();
  stash(STOpenSocket, 0, states + (already ? "connecting already connected" : "connecting"));
  std::string error;
  // FLinkOpen is set before the attempt and stays set if it fails. The link then counts as open,
  // and a pass may reconnect by itself until Disconnect().
  FLinkOpen.store(true);
  const bool ok = already || ConnectTransport(error);
  // With the transport already connected, ConnectTransport is skipped, so the timer is started
  // here. FAnswersOwed and connectcount are left as they were in that case.
  if (already) StartTimer();
  stash(STOpenSocket, 0, ok ? "connected" : "connect failed");
  return ok;
}

void NetworkLink::Disconnect(bool ANotifyPeer) {
  const bool connected = FTransport.Connected();
  stash(STCloseSocket, 0,
        LanStateName(LanState()) + ArcStatusName(Status()) +
            (connected ? "disconnecting" : "disconnecting already disconnected socket"));
  // Disconnect drives the state machine itself, 1 ms apart, for up to disconnectWait so a running
  // exchange can finish. It stops early once idle, on a stop or on shutdown.
  const auto until = TClock::now() + FTimings.disconnectWait;
  while (!Idle() && !StopRequested() && !FShutdown.load() && TClock::now() < until) {
    lantimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A pass still running elsewhere ends at its next socket operation.
  FLinkOpen.store(false);
  // The epoch bump makes a concurrent ConnectTransport abandon its attempt. StopTimer only
  // disables passes; the thread stays alive.
  FEpoch.fetch_add(1);
  StopTimer();
  FTransport.Disconnect(ANotifyPeer);
  stash(STCloseSocket, 0, "disconnected");
}

bool NetworkLink::Connected() { return FTransport.Connected(); }

// --- the timer ----------------------------------------------------------------------

void NetworkLink::StartTimer() {
  // The thread is created at most once per link and never after FTimerQuit; later calls only
  // re-enable it.
  FTimerEnabled.store(true);
  std::lock_guard<std::mutex> lock(FTimerLock);
  if (!FTimerThread.joinable() && !FTimerQuit) FTimerThread = std::thread([this] { TimerLoop(); });
}

// Only the destructor ends the thread; while disabled, TimerLoop wakes each interval and skips the
// pass.
void NetworkLink::StopTimer() { FTimerEnabled.store(false); }

void NetworkLink::TimerLoop() {
  // The wait returns early only for FTimerQuit. FTimerLock is released around lantimer so
  // StartTimer and the destructor are not blocked by a long pass. An exception is reported and the
  // loop goes on.
  std::unique_lock<std::mutex> lock(FTimerLock);
  while (!FTimerQuit) {
    FTimerWake.wait_for(lock, FTimings.timerInterval, [this] { return FTimerQuit; });
    if (FTimerQuit) break;
    if (!FTimerEnabled.load()) continue;
    lock.unlock();
    try {
      lantimer();
    } catch (const std::exception& e) {
      ReportWorkerException("TTelnetSocket.lantimer", e);
    }
    lock.lock();
  }
}

// --- building blocks ------------------------------------------------------------------

NetworkLink::TSeconds NetworkLink::AnswerTime(int blockSize, TSeconds oneSecond) {
  // With a one-second oneSecond, a 1000-byte block gives 0.4 s, which is below 0.5 s, so the
  // answer time becomes 0.8 s. A 4012-byte block gives 1.6048 s, which is kept.
  const TSeconds t = 0.0004 * blockSize * oneSecond;
  return t < 0.5 * oneSecond ? 0.8 * oneSecond : t;
}

NetworkLink::TSeconds NetworkLink::ReceiveTime(int blockSize, TSeconds oneSecond) {
  // With a one-second oneSecond, 100 bytes give 0.04 s, so the floor of one sixth (about 0.167 s)
  // applies; 4012 bytes give 1.6048 s.
  return std::max(0.0004 * blockSize * oneSecond, oneSecond / 6);
}

void NetworkLink::BuildNextBlock(const std::string& sMsg, std::size_t& i) {
  // PostIt calls this only while the status is ARC_Idle and i < sMsg.size(). The block size is
  // chosen from the remaining length, and len is capped by its capacity. i advances by len, and
  // the block takes sequence number nexttran. Retry and write counts restart for the new block.
  const TLanBlockSize size = ChooseBlockSize(sMsg.size() - i);
  MaxXmitLen = size.size;
  WriteTime = AnswerTime(MaxXmitLen, FOneSecond);
  const std::size_t len = std::min(sMsg.size() - i, static_cast<std::size_t>(size.capacity()));
  BuildDataBlock(cmdrecord, size, static_cast<std::uint32_t>(nexttran),
                 reinterpret_cast<const std::uint8_t*>(sMsg.data() + i), len);
  cmdptr = 0;
  i += len;
  ++nexttran;
  FStats.nexttran.store(nexttran);
  // FBlockFirst and FBytesBuilt give BlockName its data byte range.
  FBlockFirst = FBytesBuilt;
  FBytesBuilt += len;
  retrycount = 0;
  FBlockWrites = 0;
  FStats.xmitcount.fetch_add(1);
  if (StashWanted(STLanBuild))
    TraceBlock(STLanBuild, static_cast<std::int32_t>(cmdrecord.addr()),
               "magic " + std::to_string(cmdrecord.magic(0)) + " uniqueid " + std::to_string(cmdrecord.addr()) +
                   " len " + std::to_string(cmdrecord.len()) + " crc " + std::to_string(cmdrecord.crc()) + " ",
               cmdrecord, MaxXmitLen);
  AppReceiveStatus.store(ARC_Ready);  // hands the block to the state machine
}

TDeliveryResult NetworkLink::PostIt(const std::string& sMsg, orvex::stop_token stop) {
  // Each loop checks, in order: a stop (recorded as canceled), a closed link (recorded as failed),
  // and a failure a pass has already recorded. A new block is built only when the previous one has
  // left ARC_Ready; otherwise one pass runs and the loop waits up to 1 ms.
  const TStopScope stopScope(*this, stop);
  std::size_t i = 0;
  while (i < sMsg.size()) {
    if (StopRequested()) {
      RecordOutcome(TDeliveryResult::Canceled());
      break;
    }
    if (!LinkOpen()) {
      RecordOutcome(TDeliveryResult::Failed("network port " + Host() + " is not open"));
      break;
    }
    if (FStopped.load()) break;
    if (AppReceiveStatus.load() == ARC_Idle) {
      BuildNextBlock(sMsg, i);
    } else {
      lantimer();
      FTransport.WaitReadable(std::chrono::milliseconds(1));  // an answer ends the wait at once
    }
  }
  return Result();
}

TDeliveryResult NetworkLink::WaitIdle(std::chrono::milliseconds limit, orvex::stop_token stop) {
  const TStopScope stopScope(*this, stop);
  // The time-out failures below are returned without RecordOutcome, so Result() is not changed by
  // them.
  const auto until = TClock::now() + limit;
  while (!Idle()) {
    if (StopRequested()) {
      RecordOutcome(TDeliveryResult::Canceled());
      return Result();
    }
    if (TClock::now() >= until) {
      if (FStopped.load()) return Result();
      const std::string within = " within " + std::to_string(limit.count()) + " ms";
      if (Status() == ARC_Ready) return TDeliveryResult::Failed("block " + BlockName() + " was not answered" + within);
      return TDeliveryResult::Failed("the link did not become idle" + within);
    }
    lantimer();
    FTransport.WaitReadable(std::chrono::milliseconds(1));
  }
  // One more pass over what has arrived: answers beyond those owed, sent
  // after the last acknowledgement, make every acknowledgement doubtful.
  const auto settle = TClock::now() + std::chrono::milliseconds(100);
  while (!RunPass() && TClock::now() < settle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Result();
}

std::string NetworkLink::BlockName() const {
  // The block's fields are stable only while it is pending.
  if (Status() != ARC_Ready) return "(none pending)";
  // For example, with FBlockFirst 8000 and len 4000 this gives "#addr (data bytes 8000 to 11999)".
  // The last == 0 check keeps an empty block at offset 0 from wrapping around.
  const std::uint64_t last = FBlockFirst + cmdrecord.len();
  return "#" + std::to_string(cmdrecord.addr()) + " (data bytes " + std::to_string(FBlockFirst) + " to " +
         std::to_string(last == 0 ? 0 : last - 1) + ")";
}

// --- outcome ------------------------------------------------------------------------

void NetworkLink::RecordOutcome(const TDeliveryResult& result) {
  std::lock_guard<std::mutex> lock(FResultLock);
  if (!FResult.Delivered()) return;  // the first failure or cancel is the one that counts
  FResult = result;
  // FStopped is stored under the lock together with FResult, so PostIt and WaitIdle can read it
  // without the lock. Recording Ok never changes anything.
  FStopped.store(!result.Delivered());
}

TDeliveryResult NetworkLink::Result() const {
  std::lock_guard<std::mutex> lock(FResultLock);
  return FResult;
}

// A canceled result does not count as failed.
bool NetworkLink::Failed() const { return Result().status == TDeliveryStatus::DS_Failed; }

// --- received data -------------------------------------------------------------------

std::string NetworkLink::TakeInput(std::size_t max) {
  // The oldest bytes are taken first; an empty queue or a max of 0 gives an empty string. Taking
  // bytes frees room under kMaxInputQueue, so a refused block can be accepted later.
  std::lock_guard<std::mutex> lock(FInputLock);
  const std::size_t n = std::min(max, inputqueue.size());
  std::string out = inputqueue.substr(0, n);
  inputqueue.erase(0, n);
  return out;
}

std::size_t NetworkLink::InputCount() const {
  std::lock_guard<std::mutex> lock(FInputLock);
  return inputqueue.size();
}

// --- raw socket access -------------------------------------------------------------------

bool NetworkLink::SendBuffer(const void* Value, std::uint16_t BufLen) {
  // The error text is discarded. The write gives up on a stop or on shutdown, but not on an epoch
  // change.
  std::string error;
  return FTransport.Write(Value, BufLen, FTimings.writeTimeout,
                          [this] { return !StopRequested() && !FShutdown.load(); }, error);
}

std::string NetworkLink::ReadUpTo(std::uint16_t Value) {
  std::string out;
  std::string error;
  // A read error is discarded, so the caller gets an empty string just as when nothing has
  // arrived.
  FTransport.ReadUpTo(Value, out, error);
  return out;
}

TLanStatistics NetworkLink::Statistics() const {
  // Each counter is loaded on its own, so fields in the snapshot may come from slightly different
  // moments.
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
  // TClock is steady_clock, so a change to the wall clock does not affect elapsed times.
  return std::chrono::duration<double>(TClock::now() - t).count();
}
