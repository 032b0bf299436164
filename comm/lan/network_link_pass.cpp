// One pass of the network link's state machine (lantimer): send the pending
// block, wait for its ACK or NAK, resend or give up, and receive, check and
// answer blocks from the cutter. A pass never waits for the network except in
// the resend paths (pause, reconnect) and while writing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "comm/lan/network_link.h"
#include "comm/stash.h"
#include "comm/transport/tcp_transport.h"
#include "settings/log.h"
#include "settings/text_utils.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::size_t kIdleReadSize = 80;
// Bytes dropped while looking for an answer after a reconnect, at most.
constexpr std::size_t kMaxSortedBytes = 64 * 1024;
constexpr auto kPauseStep = std::chrono::milliseconds(16);
constexpr auto kWaitStep = std::chrono::milliseconds(1);

// "hh:mm:ss.zzz" of a time of day (local time).
std::string TimeOfDayText(std::chrono::system_clock::time_point t) {
  const std::string prefixed = LogTimePrefix(t);  // "dd.hh:mm:ss.zzz"
  return prefixed.size() > 3 ? prefixed.substr(3) : prefixed;
}

// "hh:mm:ss.zzz" of a duration, as the log has always shown time-outs.
std::string DurationText(std::chrono::duration<double> x) {
  long long ms = std::llround(std::max(0.0, x.count()) * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000 % 24, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

// The wall-clock time a steady-clock instant stands for.
std::chrono::system_clock::time_point WallTime(TClock::time_point t) {
  return std::chrono::system_clock::now() -
         std::chrono::duration_cast<std::chrono::system_clock::duration>(TClock::now() - t);
}

}  // namespace

void NetworkLink::RunPass() {
  stash(STLanTimer, 0, "");

  std::string carry;  // the first byte of a peer's block, read while waiting for an answer
  for (TStep step = TStep::Again; step == TStep::Again;) {
    // A block of a send that failed or was canceled is never sent later.
    if (StopRequested() && AppReceiveStatus.load() == ARC_Ready) RecordOutcome(Result::Cancel());
    if (FStopped.load() && AppReceiveStatus.load() == ARC_Ready) AbandonPendingBlock();
    if (StopRequested() || !PassGoesOn()) break;
    TraceStates();
    switch (LanChannelState.load()) {
      case LCS_Idle:
        step = StepIdle(carry);
        break;
      case LCS_WaitAckNak:
        step = StepWaitAckNak(carry);
        break;
      case LCS_Receiving:
        step = StepReceiving();
        break;
      case LCS_RecvDone:
        step = StepRecvDone();
        break;
    }
  }
  LogSkippedBytes(false);
}

// --- states -----------------------------------------------------------------------------

NetworkLink::TStep NetworkLink::StepIdle(std::string& carry) {
  rxptr = 0;
  if (AppReceiveStatus.load() == ARC_Ready && carry.empty()) {
    if (StashWanted(STArcReady)) TraceBlock(STArcReady, cmdrecord.len(), "", cmdrecord, MaxXmitLen);
    if (FBlockWrites > 0) {
      // The cutter sent a block of its own instead of answering ours: that costs a try too.
      ++retrycount;
      logout().AddToLog("block from the cutter instead of an answer to packet #" +
                            std::to_string(cmdrecord.addr()) + ". Retry #" + std::to_string(retrycount),
                        true, true);
      if (retrycount > kMaxRetries) {
        GiveUp("packet " + std::to_string(cmdrecord.addr()) +
                   " not sent.  the cutter keeps sending blocks instead of an answer.",
               "the cutter sent blocks of its own instead of an answer " + std::to_string(retrycount) +
                   " times");
        return TStep::Again;
      }
    }
    LanChannelState.store(LCS_WaitAckNak);
    if (!EnsureConnection()) return TStep::PassEnd;
    // Nothing that came before the block can answer it.
    if (!SkipArrived()) return TStep::Again;
    if (!WriteBlock("error sending block LCS_IDLE ")) return PassGoesOn() ? TStep::Again : TStep::PassEnd;
    WriteTimeOut = TClock::now();
    if (FBlockWrites == 1) writestart = WriteTimeOut;
    return TStep::Again;
  }
  if (!EnsureConnection()) return TStep::PassEnd;
  std::string data = carry + ReadLogged(kIdleReadSize, "error reading bytes LCS_IDLE ");
  carry.clear();
  if (!PassGoesOn()) return TStep::PassEnd;
  if (data.empty()) return TStep::RoundEnd;
  return BeginReceive(data);
}

NetworkLink::TStep NetworkLink::BeginReceive(const std::string& data) {
  // A block may begin only with a size code; whatever comes before it is skipped.
  std::size_t start = 0;
  while (start < data.size() && !IsBlockStartByte(static_cast<std::uint8_t>(data[start]))) ++start;
  if (StashWanted(STIncoming)) stash(STIncoming, static_cast<std::int32_t>(start), PrintableString(data));
  // A peer that floods answers must not keep the pass (and the connection's lock) busy.
  if (!AccountSkipped(data.substr(0, start))) return TStep::RoundEnd;
  if (start == data.size()) return TStep::RoundEnd;

  MaxRecvLen = BlockSizeForMagic(static_cast<std::uint8_t>(data[start]));
  ReadTime = ReceiveTime(MaxRecvLen, FOneSecond);
  rxrecord.FillPattern(kIncomingFill);
  rxptr = static_cast<std::int32_t>(
      std::min<std::size_t>(data.size() - start, static_cast<std::size_t>(MaxRecvLen)));
  std::memcpy(rxrecord.buffer.data(), data.data() + start, static_cast<std::size_t>(rxptr));
  LanChannelState.store(rxptr >= MaxRecvLen ? LCS_RecvDone : LCS_Receiving);
  ReadTimeOut = TClock::now();
  return TStep::Again;
}

NetworkLink::TStep NetworkLink::StepWaitAckNak(std::string& carry) {
  if (!EnsureConnection()) return TStep::PassEnd;
  const std::string answer = ReadLogged(1, "error reading LCS_WAITACKNAK ");
  if (!PassGoesOn()) return TStep::PassEnd;
  const int byte = answer.empty() ? -1 : static_cast<std::uint8_t>(answer[0]);
  if ((byte == kLanAck || byte == kLanNak) && FAnswersOwed.fetch_sub(1) <= 0) {
    // Not an answer to a block written on this connection.
    FAnswersOwed.store(0);
    FailOnSurplusAnswers(1);
    return TStep::Again;
  }

  if (byte == kLanAck) {
    stash(STAck, static_cast<std::int32_t>(cmdrecord.addr()), "");
    const double seconds = SecondsSince(writestart);
    FStats.transmitbytes.fetch_add(cmdrecord.len());
    const double sum = FStats.writesum.load() + seconds;
    FStats.writesum.store(sum);
    if (sum > 0) FStats.transmitbps.store(FStats.transmitbytes.load() / sum);
    FStats.transmitcount.fetch_add(1);
    LanChannelState.store(LCS_Idle);
    AppReceiveStatus.store(ARC_Idle);  // the sender may build the next block
    return TStep::Again;
  }
  if (byte == kLanNak) return ResendAfterNak(carry);
  if (byte >= 0 && IsBlockStartByte(static_cast<std::uint8_t>(byte))) {
    // The peer begins a block of its own: take it first, then send ours again.
    carry = answer;
    LanChannelState.store(LCS_Idle);
    return TStep::Again;
  }
  if (byte >= 0) AccountSkipped(answer);
  if (Since(WriteTimeOut) > WriteTime) return ResendAfterTimeout(carry);
  // A stray byte is dropped and the next one read at once; nothing: the answer may still come.
  return byte >= 0 ? TStep::Again : TStep::RoundEnd;
}

NetworkLink::TStep NetworkLink::StepReceiving() {
  if (!EnsureConnection()) return TStep::PassEnd;
  const std::string more =
      ReadLogged(static_cast<std::size_t>(MaxRecvLen - rxptr), "error reading bytes LCS_Receiving ");
  if (!PassGoesOn()) return TStep::PassEnd;
  if (more.empty()) {
    if (Since(ReadTimeOut) <= ReadTime) return TStep::RoundEnd;
    if (StashWanted(STReadTimeout))
      TraceBlock(STReadTimeout, rxptr, "timeout receiving block ", rxrecord, rxptr);
    LanChannelState.store(LCS_Idle);
    rxptr = 0;
    ReadTimeOut = TClock::now();
    FStats.timeoutcount.fetch_add(1);
    return TStep::Again;
  }
  std::memcpy(rxrecord.buffer.data() + rxptr, more.data(), more.size());
  rxptr += static_cast<std::int32_t>(more.size());
  if (StashWanted(STReceiveMore)) stash(STReceiveMore, rxptr, PrintableString(more));
  if (rxptr >= MaxRecvLen) LanChannelState.store(LCS_RecvDone);
  return TStep::Again;
}

NetworkLink::TStep NetworkLink::StepRecvDone() {
  if (!SkipArrived()) return TStep::Again;  // bytes after the block are not part of it
  crcsave = rxrecord.crc();
  const TBlockCheck check = CheckBlock(rxrecord, MaxRecvLen);
  const bool isData = rxrecord.cmd() == P32_Data;
  const bool accept = check == TBlockCheck::BC_Good;

  if (accept) {
    if (StashWanted(STCRCGood))
      TraceBlock(STCRCGood, static_cast<std::int32_t>(crcsave), "", rxrecord, MaxRecvLen);
    if (rxrecord.addr() < nextrecv) {
      stash(STDuplicateRecord, static_cast<std::int32_t>(rxrecord.addr()), "");
      FStats.duplicaterecord.fetch_add(1);
    } else {
      nextrecv = rxrecord.addr() + 1;
      FStats.nextrecv.store(nextrecv);
      FStats.receivecount.fetch_add(1);
      if (isData) {
        const std::string data(reinterpret_cast<const char*>(rxrecord.bufferc()), rxrecord.len());
        if (peerData_) peerData_(data);
        if (StashWanted(STInputQueue)) stash(STInputQueue, rxrecord.len(), PrintableString(data));
      }
    }
    if (isData) {
      if (!EnsureConnection()) return TStep::PassEnd;
      const std::uint8_t ack = kLanAck;
      SendLogged(&ack, 1, "error sending ack LCS_RecvDone ");
    }
  } else {
    if (StashWanted(STCRCError))
      TraceBlock(STCRCError, static_cast<std::int32_t>(crcsave), "", rxrecord, MaxRecvLen);
    if (!EnsureConnection()) return TStep::PassEnd;
    const std::uint8_t nak = kLanNak;
    SendLogged(&nak, 1, "error sending nak LCS_RecvDone ");
    rxptr = 0;
    ReadTimeOut = TClock::now();
    FStats.nakcount.fetch_add(1);
  }
  LanChannelState.store(LCS_Idle);
  return PassGoesOn() ? TStep::Again : TStep::PassEnd;
}

// --- resending -----------------------------------------------------------------------------

NetworkLink::TStep NetworkLink::ResendAfterNak(std::string& carry) {
  ++retrycount;
  FStats.nakcount.fetch_add(1);
  const std::string number = std::to_string(cmdrecord.addr());
  stash(STNak, retrycount, "retry " + std::to_string(retrycount));
  logout().AddToLog("nak received on packet #" + number + ". Retry #" + std::to_string(retrycount), true,
                    true);
  if (retrycount > kMaxRetries) {
    GiveUp("nak received on packet " + number + ". packet not sent.  software or hardware failure.",
           "the cutter refused it (NAK) " + std::to_string(retrycount) + " times");
    return TStep::Again;
  }
  WriteTimeOut = TClock::now();
  if (!SkipArrived()) return TStep::Again;
  if (!EnsureConnection()) return TStep::PassEnd;
  return PrepareResend(carry, "error resending nak LCS_IDLE ", false);
}

NetworkLink::TStep NetworkLink::ResendAfterTimeout(std::string& carry) {
  ++retrycount;
  FStats.timeoutcount.fetch_add(1);
  const std::string number = std::to_string(cmdrecord.addr());
  if (retrycount > kMaxRetries) {
    GiveUp("timeout on packet #" + number + ". packet not sent.  machine off, software, or hardware failure.",
           "no answer from the cutter after " + std::to_string(kMaxRetries) + " resends");
    return TStep::Again;
  }
  if (!EnsureConnection()) return TStep::PassEnd;
  if (!SkipArrived()) return TStep::Again;
  logout().AddToLog("timeout sending packet #" + number + ". Retry #" + std::to_string(retrycount) + "\r\n" +
                        "now " + TimeOfDayText(std::chrono::system_clock::now()) + " timeout@ " +
                        TimeOfDayText(WallTime(WriteTimeOut)) + " timeout " + DurationText(WriteTime),
                    true, true);
  // The link's own disconnect waits for the exchange, which is not idle.
  return PrepareResend(carry, "error resending timeout LCS_IDLE ", true);
}

// Blanks, disconnect, pause, reconnect, then the block again, unless the
// peer begins a block of its own meanwhile.
NetworkLink::TStep NetworkLink::PrepareResend(std::string& carry, const char* errorText, bool afterTimeout) {
  stash(STCloseSocket, 0,
        LanStateName(LanState()) + ArcStatusName(Status()) + "send blanks before disconnect");
  SendLogged(zerorecord.buffer.data(), kLanMaxBlockSize, errorText);
  if (!PassGoesOn()) return TStep::PassEnd;
  CloseForRetry();
  if (afterTimeout && !PauseInPass(FTimings.disconnectWait, kWaitStep)) return TStep::PassEnd;
  if (!PauseInPass(FTimings.retryPause, kPauseStep)) return TStep::PassEnd;
  if (!EnsureConnection()) return TStep::PassEnd;
  if (SortArrivedBytes(carry)) {
    LanChannelState.store(LCS_Idle);
    return TStep::Again;
  }
  if (!PassGoesOn()) return TStep::PassEnd;
  if (StashWanted(STResendTimeOut)) TraceBlock(STResendTimeOut, retrycount, "resend ", cmdrecord, MaxXmitLen);
  FStats.resendcount.fetch_add(1);
  if (!WriteBlock(errorText)) return PassGoesOn() ? TStep::Again : TStep::PassEnd;
  WriteTimeOut = TClock::now();  // the answer time runs from the resend
  return TStep::Again;
}

bool NetworkLink::WriteBlock(const char* errorText) {
  std::string failure;
  if (SendLogged(cmdrecord.buffer.data(), MaxXmitLen, errorText, &failure)) {
    ++FBlockWrites;
    FAnswersOwed.fetch_add(1);
    return true;
  }
  // A block not written whole can be answered by nothing; a stop or a close
  // elsewhere has its own outcome.
  if (PassGoesOn() && !StopRequested())
    GiveUp("packet #" + std::to_string(cmdrecord.addr()) + " not sent: " + failure,
           "writing it to the cutter failed (" + failure + ")");
  return false;
}

bool NetworkLink::SkipArrived() {
  std::string skipped;
  // A peer that keeps sending cannot hold the pass here: a bounded amount.
  for (int round = 0; round < 16 && transport_; ++round) {
    const std::size_t before = skipped.size();
    if (!transport_->Read(skipped, TcpTransport::kMaxBuffered, TClock::now()).IsOk()) break;
    if (skipped.size() - before < TcpTransport::kMaxBuffered) break;
  }
  if (!skipped.empty()) stash(STEmptyBuffer, static_cast<std::int32_t>(skipped.size()), "");
  return AccountSkipped(skipped);
}

bool NetworkLink::AccountSkipped(const std::string& bytes) {
  std::int32_t answers = 0;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == kLanAck || b == kLanNak) ++answers;
  }
  FSkippedBytes += bytes.size();
  if (answers == 0) return true;
  // Late answers to blocks written on this connection are not surplus.
  const std::int32_t owed = FAnswersOwed.load();
  FAnswersOwed.store(std::max(0, owed - answers));
  if (answers <= owed) return true;
  FailOnSurplusAnswers(answers - owed);
  return false;
}

void NetworkLink::FailOnSurplusAnswers(std::int32_t surplus) {
  if (FStopped.load()) return;  // already failed or stopped: nothing more to decide
  LogSkippedBytes(true);
  const std::string count = std::to_string(surplus) + (surplus == 1 ? " answer" : " answers");
  const std::string why = "the cutter sent " + count +
                          " (ACK or NAK) for blocks it was not sent, so none of its "
                          "acknowledgements can be trusted";
  if (AppReceiveStatus.load() == ARC_Ready) {
    GiveUp("packet #" + std::to_string(cmdrecord.addr()) + " not sent: " + why, why);
    return;
  }
  logout().AddToLog("the send failed: " + why, true, true);
  const std::int32_t acknowledged = FStats.transmitcount.load();
  RecordOutcome(Result::Failure(why + " (after " + std::to_string(acknowledged) +
                                (acknowledged == 1 ? " acknowledged block)" : " acknowledged blocks)")));
}

void NetworkLink::LogSkippedBytes(bool force) {
  if (FSkippedBytes == 0) return;
  if (!force && TClock::now() - FSkippedLogged < std::chrono::seconds(1)) return;
  logout().AddToLog(
      std::to_string(FSkippedBytes) + " bytes from the cutter skipped: neither an answer nor a block", true,
      true);
  FSkippedBytes = 0;
  FSkippedLogged = TClock::now();
}

bool NetworkLink::SortArrivedBytes(std::string& carry) {
  std::size_t dropped = 0;
  while (dropped < kMaxSortedBytes && PassGoesOn() && !StopRequested()) {
    const std::string one = ReadLogged(1, "error reading LCS_WAITACKNAK ");
    if (one.empty()) break;
    if (IsBlockStartByte(static_cast<std::uint8_t>(one[0]))) {
      carry = one;
      return true;
    }
    ++dropped;
    if (!AccountSkipped(one)) return false;
  }
  if (dropped > 0) stash(STEmptyBuffer, static_cast<std::int32_t>(dropped), "");
  return false;
}

void NetworkLink::GiveUp(const std::string& logText, const std::string& why) {
  LogSkippedBytes(true);
  logout().AddToLog(logText, true, true);
  RecordOutcome(Result::Failure("block " + BlockName() + " not sent: " + why));
  LanChannelState.store(LCS_Idle);
  AppReceiveStatus.store(ARC_Idle);  // last: the block now belongs to the sender again
}

void NetworkLink::AbandonPendingBlock() {
  logout().AddToLog("packet #" + std::to_string(cmdrecord.addr()) + " dropped: the send has stopped", true,
                    true);
  if (LanChannelState.load() == LCS_WaitAckNak) LanChannelState.store(LCS_Idle);
  AppReceiveStatus.store(ARC_Idle);
}

// --- connection and socket operations ------------------------------------------------------

bool NetworkLink::PassGoesOn() const {
  return !quit_.load() && !HaltToken().stop_requested();
}

bool NetworkLink::EnsureConnection() {
  if (!PassGoesOn()) return false;
  if (TransportOpen()) return true;
  const bool pending = AppReceiveStatus.load() == ARC_Ready;
  if (!FLinkOpen.load()) {
    if (pending)
      GiveUp("packet #" + std::to_string(cmdrecord.addr()) + " not sent: the link is closed",
             "the link is closed");
    return false;
  }
  if (!pending && TClock::now() < FNextConnectAttempt) return false;

  std::string error;
  const int attempts = pending ? std::max(1, FTimings.connectAttempts) : 1;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    stash(STOpenSocket, attempt, LanStateName(LanState()) + ArcStatusName(Status()) + "connecting");
    const Result connected = ConnectTransport();
    error = connected.message;
    if (connected.IsOk()) {
      stash(STOpenSocket, attempt, "connected");
      return PassGoesOn();
    }
    stash(STOpenSocket, attempt, "connect failed");
    if (!PassGoesOn() || StopRequested()) return false;
    if (attempt < attempts && !PauseInPass(FTimings.retryPause, kPauseStep)) return false;
  }
  FNextConnectAttempt = TClock::now() + FTimings.reconnectBackoff;
  if (pending) {
    const std::string where = Host() + ":" + std::to_string(Port());
    GiveUp("packet #" + std::to_string(cmdrecord.addr()) + " not sent: cannot connect to " + where + ". " +
               error,
           "the connection to " + where + " could not be re-established (" + error + ")");
  }
  return false;
}

bool NetworkLink::SendLogged(const void* data, int len, const char* errorText, std::string* failure) {
  const Result written =
      transport_
          ? transport_->Write(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(len)),
                              DeadlineIn(FTimings.writeTimeout), HaltToken())
          : Result::Failure("not connected");
  const bool ok = written.IsOk();
  const std::string& error = written.message;
  if (!ok && PassGoesOn() && !StopRequested()) {
    logout().AddToLog(
        std::string(errorText) +
            PrintableString(std::string(static_cast<const char*>(data), static_cast<std::size_t>(len))) +
            "\n\r" + error,
        true, true);
  }
  if (!ok && failure) *failure = error;
  return ok;
}

std::string NetworkLink::ReadLogged(std::size_t max, const char* errorText) {
  std::string out;
  const Result read =
      transport_ ? transport_->Read(out, max, TClock::now()) : Result::Failure("not connected");
  if (!read.IsOk())
    logout().AddToLog(std::string(errorText) + PrintableString(out) + "\n\r" + read.message, true, true);
  return out;
}

void NetworkLink::CloseForRetry() {
  if (!TransportOpen()) return;
  stash(STCloseSocket, 0, "disconnecting for retry");
  {
    std::lock_guard<std::mutex> lock(transportLock_);
    transport_->Close();
  }
  stash(STCloseSocket, 0, "disconnected");
}

bool NetworkLink::PauseInPass(std::chrono::milliseconds duration, std::chrono::milliseconds step) {
  const auto until = TClock::now() + duration;
  while (TClock::now() < until) {
    if (!PassGoesOn() || StopRequested()) return false;
    std::this_thread::sleep_for(std::min<TClock::duration>(step, until - TClock::now()));
  }
  return PassGoesOn() && !StopRequested();
}

// --- traces ---------------------------------------------------------------------------------

void NetworkLink::TraceStates() {
  const TLanChannelState lan = LanChannelState.load();
  const TAppReceiveStatus arc = AppReceiveStatus.load();
  if (lan == lastlan && arc == lastarc) return;
  stash(STLanBuild, 0, "new lan state " + LanStateName(lan));
  stash(STLanBuild, 0, "new arc status " + ArcStatusName(arc));
  lastlan = lan;
  lastarc = arc;
}

void NetworkLink::TraceBlock(TStashtype what, std::int32_t value, const std::string& prefix,
                             const TCmdRecord& rec, int n) const {
  stash(what, value, prefix + PrintableString(rectostr(rec, n)));
}
