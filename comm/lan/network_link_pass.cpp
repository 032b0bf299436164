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

using Clock = std::chrono::steady_clock;

// Most bytes one idle poll reads. A byte carried over from the wait state is put in front of them,
// and BeginReceive copies at most one block's worth into rxrecord_.
constexpr std::size_t kIdleReadSize = 80;
// Bytes dropped while looking for an answer after a reconnect, at most.
constexpr std::size_t kMaxSortedBytes = 64 * 1024;
// Sleep slice for the retry pause, so a stop or quit is noticed within about 16 ms.
constexpr auto kPauseStep = std::chrono::milliseconds(16);
// Finer 1 ms slice, used for the disconnect wait after a time-out.
constexpr auto kWaitStep = std::chrono::milliseconds(1);

// "hh:mm:ss.zzz" of a time of day (local time).
std::string TimeOfDayText(std::chrono::system_clock::time_point t) {
  const std::string prefixed = LogTimePrefix(t);  // "dd.hh:mm:ss.zzz"
  // Drops the three-character day prefix "dd." to leave the time of day. A prefix of three
  // characters or fewer is returned unchanged.
  return prefixed.size() > 3 ? prefixed.substr(3) : prefixed;
}

// "hh:mm:ss.zzz" of a duration, as the log has always shown time-outs.
std::string DurationText(std::chrono::duration<double> x) {
  // Negative durations are clamped to zero and the rest is rounded to milliseconds. For example,
  // 1.2345 s becomes 1235 ms, shown as "00:00:01.235". Hours wrap at 24.
  long long ms = std::llround(std::max(0.0, x.count()) * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000 % 24, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

// The wall-clock time a steady-clock instant stands for.
std::chrono::system_clock::time_point WallTime(Clock::time_point t) {
  // Takes the instant's age on the steady clock away from the system clock's now. The two now()
  // calls are separate, so the result is only as exact as the gap between them.
  return std::chrono::system_clock::now() -
         std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - t);
}

}  // namespace

void NetworkLink::RunPass() {
  // Records the start of a pass in the stash trace.
  Stash(STLanTimer, 0, "");

  // Lives only for this pass, so a byte still carried when the pass ends is not kept for the next
  // one.
  std::string carry;  // the first byte of a peer's block, read while waiting for an answer
  for (Step step = Step::Again; step == Step::Again;) {
    // A block of a send that failed or was canceled is never sent later.
    if (StopRequested() && appReceiveStatus_.load() == ArcReady) RecordOutcome(Result::Cancel());
    if (stopped_.load() && appReceiveStatus_.load() == ArcReady) AbandonPendingBlock();
    // The loop also ends when a step returns RoundEnd or PassEnd instead of Again.
    if (StopRequested() || !PassGoesOn()) break;
    // Writes to the trace only when the channel state or the app status has changed since the last
    // step.
    TraceStates();
    switch (lanChannelState_.load()) {
      case LcsIdle:
        step = StepIdle(carry);
        break;
      case LcsWaitAckNak:
        step = StepWaitAckNak(carry);
        break;
      case LcsReceiving:
        step = StepReceiving();
        break;
      case LcsRecvDone:
        step = StepRecvDone();
        break;
    }
  }
  LogSkippedBytes(false);
}

// --- states -----------------------------------------------------------------------------

NetworkLink::Step NetworkLink::StepIdle(std::string& carry) {
  // In the idle state no partial incoming block is kept.
  rxptr_ = 0;
  // A carried byte means the peer has started a block, and that block is received before ours is
  // written again.
  if (appReceiveStatus_.load() == ArcReady && carry.empty()) {
    if (StashWanted(STArcReady)) TraceBlock(STArcReady, cmdrecord_.Len(), "", cmdrecord_, maxXmitLen_);
    // A nonzero blockWrites_ means this block was already written at least once. Coming back to
    // idle with it still pending therefore counts as a try.
    if (blockWrites_ > 0) {
      // The cutter sent a block of its own instead of answering ours: that costs a try too.
      ++retrycount_;
      Logout().AddToLog("block from the cutter instead of an answer to packet #" +
                            std::to_string(cmdrecord_.Addr()) + ". Retry #" + std::to_string(retrycount_),
                        true, true);
      // With, say, kMaxRetries at 5, the sixth retry gives up. GiveUp sets both states to idle,
      // and the next step sees no pending block.
      if (retrycount_ > kMaxRetries) {
        GiveUp("packet " + std::to_string(cmdrecord_.Addr()) +
                   " not sent.  the cutter keeps sending blocks instead of an answer.",
               "the cutter sent blocks of its own instead of an answer " + std::to_string(retrycount_) +
                   " times");
        return Step::Again;
      }
    }
    // The state is set before connecting and writing, so a pass that ends here resumes by waiting
    // for an answer to this block.
    lanChannelState_.store(LcsWaitAckNak);
    if (!EnsureConnection()) return Step::PassEnd;
    // Nothing that came before the block can answer it.
    if (!SkipArrived()) return Step::Again;
    // On failure, WriteBlock has already given up, unless the pass is stopping.
    if (!WriteBlock("error sending block LCS_IDLE ")) return PassGoesOn() ? Step::Again : Step::PassEnd;
    writeTimeOut_ = Clock::now();
    // writestart_ is set only on the first write, so the transmit rate counts the time of every
    // resend as well.
    if (blockWrites_ == 1) writestart_ = writeTimeOut_;
    return Step::Again;
  }
  if (!EnsureConnection()) return Step::PassEnd;
  std::string data = carry + ReadLogged(kIdleReadSize, "error reading bytes LCS_IDLE ");
  carry.clear();
  if (!PassGoesOn()) return Step::PassEnd;
  // Nothing has arrived, so this round ends; the next pass polls again.
  if (data.empty()) return Step::RoundEnd;
  return BeginReceive(data);
}

NetworkLink::Step NetworkLink::BeginReceive(const std::string& data) {
  // A block may begin only with a size code; whatever comes before it is skipped.
  std::size_t start = 0;
  while (start < data.size() && !IsBlockStartByte(static_cast<std::uint8_t>(data[start]))) ++start;
  // The stash value is the number of bytes skipped before the size code.
  if (StashWanted(STIncoming)) Stash(STIncoming, static_cast<std::int32_t>(start), PrintableString(data));
  // A peer that floods answers must not keep the pass (and the connection's lock) busy.
  if (!AccountSkipped(data.substr(0, start))) return Step::RoundEnd;
  if (start == data.size()) return Step::RoundEnd;

  // The size code decides the expected block length, and the allowed receive time is derived from
  // that length.
  maxRecvLen_ = BlockSizeForMagic(static_cast<std::uint8_t>(data[start]));
  readTime_ = ReceiveTime(maxRecvLen_, oneSecond_);
  // Filling first leaves a known pattern in any bytes that never arrive.
  rxrecord_.FillPattern(kIncomingFill);
  // Example: 80 bytes arrive with the size code at index 2. If maxRecvLen_ is 64, rxptr_ is 64 and
  // the block is done; the bytes past it are not copied. If maxRecvLen_ is 256, rxptr_ is 78 and
  // receiving goes on.
  rxptr_ = static_cast<std::int32_t>(
      std::min<std::size_t>(data.size() - start, static_cast<std::size_t>(maxRecvLen_)));
  std::memcpy(rxrecord_.buffer.data(), data.data() + start, static_cast<std::size_t>(rxptr_));
  lanChannelState_.store(rxptr_ >= maxRecvLen_ ? LcsRecvDone : LcsReceiving);
  // The receive time-out runs from the first byte, so the whole block must arrive within
  // readTime_.
  readTimeOut_ = Clock::now();
  return Step::Again;
}

NetworkLink::Step NetworkLink::StepWaitAckNak(std::string& carry) {
  if (!EnsureConnection()) return Step::PassEnd;
  // Reads a single byte, so the bytes of a block the peer starts stay in the transport for the
  // receive states.
  const std::string answer = ReadLogged(1, "error reading LCS_WAITACKNAK ");
  if (!PassGoesOn()) return Step::PassEnd;
  const int byte = answer.empty() ? -1 : static_cast<std::uint8_t>(answer[0]);
  // fetch_sub returns the old count. For example, when 0 answers are owed, it returns 0, the
  // counter drops to -1, and the next line resets it to 0 before failing.
  if ((byte == kLanAck || byte == kLanNak) && answersOwed_.fetch_sub(1) <= 0) {
    // Not an answer to a block written on this connection.
    answersOwed_.store(0);
    FailOnSurplusAnswers(1);
    return Step::Again;
  }

  if (byte == kLanAck) {
    Stash(STAck, static_cast<std::int32_t>(cmdrecord_.Addr()), "");
    // The time runs from the first write of this block, so it covers every resend.
    const double seconds = SecondsSince(writestart_);
    stats_.transmitbytes.fetch_add(cmdrecord_.Len());
    const double sum = stats_.writesum.load() + seconds;
    stats_.writesum.store(sum);
    // The rate is the total acknowledged bytes over the total write time. For example, 1000 bytes
    // over 0.5 s gives 2000 bytes per second.
    if (sum > 0) stats_.transmitbps.store(stats_.transmitbytes.load() / sum);
    stats_.transmitcount.fetch_add(1);
    lanChannelState_.store(LcsIdle);
    appReceiveStatus_.store(ArcIdle);  // the sender may build the next block
    return Step::Again;
  }
  if (byte == kLanNak) return ResendAfterNak(carry);
  if (byte >= 0 && IsBlockStartByte(static_cast<std::uint8_t>(byte))) {
    // The peer begins a block of its own: take it first, then send ours again.
    carry = answer;
    lanChannelState_.store(LcsIdle);
    return Step::Again;
  }
  // A byte that is neither an answer nor a block start is only counted for the skipped-bytes log.
  // With no ACK or NAK in it, AccountSkipped cannot fail here.
  if (byte >= 0) AccountSkipped(answer);
  // The answer time-out is checked after every byte, so stray bytes cannot hold it off.
  if (Since(writeTimeOut_) > writeTime_) return ResendAfterTimeout(carry);
  // A stray byte is dropped and the next one read at once; nothing: the answer may still come.
  return byte >= 0 ? Step::Again : Step::RoundEnd;
}

NetworkLink::Step NetworkLink::StepReceiving() {
  if (!EnsureConnection()) return Step::PassEnd;
  // Asks only for the rest of the block, so the bytes of a following block are not taken into this
  // one.
  const std::string more =
      ReadLogged(static_cast<std::size_t>(maxRecvLen_ - rxptr_), "error reading bytes LCS_Receiving ");
  if (!PassGoesOn()) return Step::PassEnd;
  if (more.empty()) {
    // readTimeOut_ is not refreshed as bytes arrive, so a slow trickle still times out.
    if (Since(readTimeOut_) <= readTime_) return Step::RoundEnd;
    if (StashWanted(STReadTimeout))
      TraceBlock(STReadTimeout, rxptr_, "timeout receiving block ", rxrecord_, rxptr_);
    // The partial block is discarded without a NAK, and the next size code starts a new receive.
    lanChannelState_.store(LcsIdle);
    rxptr_ = 0;
    readTimeOut_ = Clock::now();
    stats_.timeoutcount.fetch_add(1);
    return Step::Again;
  }
  std::memcpy(rxrecord_.buffer.data() + rxptr_, more.data(), more.size());
  rxptr_ += static_cast<std::int32_t>(more.size());
  if (StashWanted(STReceiveMore)) Stash(STReceiveMore, rxptr_, PrintableString(more));
  if (rxptr_ >= maxRecvLen_) lanChannelState_.store(LcsRecvDone);
  return Step::Again;
}

NetworkLink::Step NetworkLink::StepRecvDone() {
  // If draining the trailing bytes finds surplus answers, the block is not checked and the failure
  // stands.
  if (!SkipArrived()) return Step::Again;  // bytes after the block are not part of it
  // The CRC is kept only for the trace value.
  crcsave_ = rxrecord_.Crc();
  const BlockCheck check = CheckBlock(rxrecord_, maxRecvLen_);
  const bool isData = rxrecord_.Cmd() == P32Data;
  const bool accept = check == BlockCheck::BcGood;

  if (accept) {
    if (StashWanted(STCRCGood))
      TraceBlock(STCRCGood, static_cast<std::int32_t>(crcsave_), "", rxrecord_, maxRecvLen_);
    // An address below nextrecv_ was delivered before, so it is counted but not passed on again. A
    // data block is still acknowledged below, so the peer stops resending it.
    if (rxrecord_.Addr() < nextrecv_) {
      Stash(STDuplicateRecord, static_cast<std::int32_t>(rxrecord_.Addr()), "");
      stats_.duplicaterecord.fetch_add(1);
    } else {
      // nextrecv_ follows the received address even when addresses in between never arrived.
      nextrecv_ = rxrecord_.Addr() + 1;
      stats_.nextrecv.store(nextrecv_);
      stats_.receivecount.fetch_add(1);
      if (isData) {
        const std::string data(reinterpret_cast<const char*>(rxrecord_.Bufferc()), rxrecord_.Len());
        if (peerData_) peerData_(data);
        if (StashWanted(STInputQueue)) Stash(STInputQueue, rxrecord_.Len(), PrintableString(data));
      }
    }
    // Only data blocks get an ACK; a good block of any other command is taken without an answer.
    if (isData) {
      if (!EnsureConnection()) return Step::PassEnd;
      const std::uint8_t ack = kLanAck;
      SendLogged(&ack, 1, "error sending ack LCS_RecvDone ");
    }
  } else {
    if (StashWanted(STCRCError))
      TraceBlock(STCRCError, static_cast<std::int32_t>(crcsave_), "", rxrecord_, maxRecvLen_);
    if (!EnsureConnection()) return Step::PassEnd;
    const std::uint8_t nak = kLanNak;
    SendLogged(&nak, 1, "error sending nak LCS_RecvDone ");
    // Resets the receive buffer and time-out clock before the state returns to idle below.
    rxptr_ = 0;
    readTimeOut_ = Clock::now();
    stats_.nakcount.fetch_add(1);
  }
  lanChannelState_.store(LcsIdle);
  return PassGoesOn() ? Step::Again : Step::PassEnd;
}

// --- resending -----------------------------------------------------------------------------

NetworkLink::Step NetworkLink::ResendAfterNak(std::string& carry) {
  ++retrycount_;
  stats_.nakcount.fetch_add(1);
  const std::string number = std::to_string(cmdrecord_.Addr());
  // Each NAK counts one try. With kMaxRetries at N, the (N+1)th NAK gives up.
  Stash(STNak, retrycount_, "retry " + std::to_string(retrycount_));
  Logout().AddToLog("nak received on packet #" + number + ". Retry #" + std::to_string(retrycount_), true,
                    true);
  if (retrycount_ > kMaxRetries) {
    GiveUp("nak received on packet " + number + ". packet not sent.  software or hardware failure.",
           "the cutter refused it (NAK) " + std::to_string(retrycount_) + " times");
    return Step::Again;
  }
  // Restarted here so that, if the pass ends before the resend, the pause does not count toward
  // the answer time-out.
  writeTimeOut_ = Clock::now();
  if (!SkipArrived()) return Step::Again;
  if (!EnsureConnection()) return Step::PassEnd;
  return PrepareResend(carry, "error resending nak LCS_IDLE ", false);
}

NetworkLink::Step NetworkLink::ResendAfterTimeout(std::string& carry) {
  ++retrycount_;
  stats_.timeoutcount.fetch_add(1);
  const std::string number = std::to_string(cmdrecord_.Addr());
  // The give-up test comes before any reconnect, so the last time-out does not open a new
  // connection.
  if (retrycount_ > kMaxRetries) {
    GiveUp("timeout on packet #" + number + ". packet not sent.  machine off, software, or hardware failure.",
           "no answer from the cutter after " + std::to_string(kMaxRetries) + " resends");
    return Step::Again;
  }
  if (!EnsureConnection()) return Step::PassEnd;
  if (!SkipArrived()) return Step::Again;
  Logout().AddToLog("timeout sending packet #" + number + ". Retry #" + std::to_string(retrycount_) + "\r\n" +
                        "now " + TimeOfDayText(std::chrono::system_clock::now()) + " timeout@ " +
                        TimeOfDayText(WallTime(writeTimeOut_)) + " timeout " + DurationText(writeTime_),
                    true, true);
  // The link's own disconnect waits for the exchange, which is not idle.
  return PrepareResend(carry, "error resending timeout LCS_IDLE ", true);
}

// Blanks, disconnect, pause, reconnect, then the block again, unless the
// peer begins a block of its own meanwhile.
NetworkLink::Step NetworkLink::PrepareResend(std::string& carry, const char* errorText, bool afterTimeout) {
  // Before closing, a full kLanMaxBlockSize run of zerorecord_ bytes is written. Its result is not
  // checked; only whether the pass goes on.
  Stash(STCloseSocket, 0,
        LanStateName(LanState()) + ArcStatusName(Status()) + "send blanks before disconnect");
  SendLogged(zerorecord_.buffer.data(), kLanMaxBlockSize, errorText);
  if (!PassGoesOn()) return Step::PassEnd;
  CloseForRetry();
  // The extra disconnect wait is taken only on the time-out path; a NAK goes straight to the retry
  // pause.
  if (afterTimeout && !PauseInPass(timings_.disconnectWait, kWaitStep)) return Step::PassEnd;
  if (!PauseInPass(timings_.retryPause, kPauseStep)) return Step::PassEnd;
  if (!EnsureConnection()) return Step::PassEnd;
  // If the peer has begun a block since the reconnect, its first byte is carried and our block is
  // sent later from the idle state.
  if (SortArrivedBytes(carry)) {
    lanChannelState_.store(LcsIdle);
    return Step::Again;
  }
  if (!PassGoesOn()) return Step::PassEnd;
  if (StashWanted(STResendTimeOut))
    TraceBlock(STResendTimeOut, retrycount_, "resend ", cmdrecord_, maxXmitLen_);
  stats_.resendcount.fetch_add(1);
  if (!WriteBlock(errorText)) return PassGoesOn() ? Step::Again : Step::PassEnd;
  writeTimeOut_ = Clock::now();  // the answer time runs from the resend
  return Step::Again;
}

bool NetworkLink::WriteBlock(const char* errorText) {
  std::string failure;
  // Every whole write owes one answer. The count lets late answers be accepted and answers to
  // blocks never sent be found.
  if (SendLogged(cmdrecord_.buffer.data(), maxXmitLen_, errorText, &failure)) {
    ++blockWrites_;
    answersOwed_.fetch_add(1);
    return true;
  }
  // A block not written whole can be answered by nothing; a stop or a close
  // elsewhere has its own outcome.
  if (PassGoesOn() && !StopRequested())
    GiveUp("packet #" + std::to_string(cmdrecord_.Addr()) + " not sent: " + failure,
           "writing it to the cutter failed (" + failure + ")");
  return false;
}

bool NetworkLink::SkipArrived() {
  std::string skipped;
  // A peer that keeps sending cannot hold the pass here: a bounded amount.
  for (int round = 0; round < 16 && transport_; ++round) {
    const std::size_t before = skipped.size();
    if (!transport_->Read(skipped, TcpTransport::kMaxBuffered, Clock::now()).IsOk()) break;
    // A short read means nothing more is waiting, so draining stops early.
    if (skipped.size() - before < TcpTransport::kMaxBuffered) break;
  }
  if (!skipped.empty()) Stash(STEmptyBuffer, static_cast<std::int32_t>(skipped.size()), "");
  // Everything drained here is accounted for, so any ACK or NAK in it counts against the answers
  // owed.
  return AccountSkipped(skipped);
}

bool NetworkLink::AccountSkipped(const std::string& bytes) {
  std::int32_t answers = 0;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    // Answers are counted wherever they appear among the skipped bytes, and they are also counted
    // in skippedBytes_.
    if (b == kLanAck || b == kLanNak) ++answers;
  }
  skippedBytes_ += bytes.size();
  if (answers == 0) return true;
  // Late answers to blocks written on this connection are not surplus.
  const std::int32_t owed = answersOwed_.load();
  // Example: 1 answer owed and 3 ACKs skipped leaves 0 owed and a surplus of 2, so the failure is
  // reported and false is returned.
  answersOwed_.store(std::max(0, owed - answers));
  if (answers <= owed) return true;
  FailOnSurplusAnswers(answers - owed);
  return false;
}

void NetworkLink::FailOnSurplusAnswers(std::int32_t surplus) {
  // stopped_ set means an outcome already exists, so a second failure is not recorded.
  if (stopped_.load()) return;  // already failed or stopped: nothing more to decide
  LogSkippedBytes(true);
  const std::string count = std::to_string(surplus) + (surplus == 1 ? " answer" : " answers");
  const std::string why = "the cutter sent " + count +
                          " (ACK or NAK) for blocks it was not sent, so none of its "
                          "acknowledgements can be trusted";
  // With a block pending, GiveUp also returns the block to the sender. Otherwise only the outcome
  // is recorded, with the count of blocks acknowledged so far.
  if (appReceiveStatus_.load() == ArcReady) {
    GiveUp("packet #" + std::to_string(cmdrecord_.Addr()) + " not sent: " + why, why);
    return;
  }
  Logout().AddToLog("the send failed: " + why, true, true);
  const std::int32_t acknowledged = stats_.transmitcount.load();
  RecordOutcome(Result::Failure(why + " (after " + std::to_string(acknowledged) +
                                (acknowledged == 1 ? " acknowledged block)" : " acknowledged blocks)")));
}

void NetworkLink::LogSkippedBytes(bool force) {
  if (skippedBytes_ == 0) return;
  // Without force, the count is logged at most once a second. Bytes skipped in the meantime keep
  // adding up, across passes too.
  if (!force && Clock::now() - skippedLogged_ < std::chrono::seconds(1)) return;
  Logout().AddToLog(
      std::to_string(skippedBytes_) + " bytes from the cutter skipped: neither an answer nor a block", true,
      true);
  skippedBytes_ = 0;
  skippedLogged_ = Clock::now();
}

bool NetworkLink::SortArrivedBytes(std::string& carry) {
  std::size_t dropped = 0;
  // Reads one byte at a time so that a block start found here stays whole for the idle state. At
  // most kMaxSortedBytes bytes are dropped.
  while (dropped < kMaxSortedBytes && PassGoesOn() && !StopRequested()) {
    const std::string one = ReadLogged(1, "error reading LCS_WAITACKNAK ");
    // Returns false when nothing more is waiting, and the caller then resends the block.
    if (one.empty()) break;
    if (IsBlockStartByte(static_cast<std::uint8_t>(one[0]))) {
      carry = one;
      return true;
    }
    ++dropped;
    // A surplus of answers stops the sorting and returns false, after the failure has already been
    // recorded.
    if (!AccountSkipped(one)) return false;
  }
  if (dropped > 0) Stash(STEmptyBuffer, static_cast<std::int32_t>(dropped), "");
  return false;
}

void NetworkLink::GiveUp(const std::string& logText, const std::string& why) {
  // Skipped bytes are logged first, so they appear before the give-up text.
  LogSkippedBytes(true);
  Logout().AddToLog(logText, true, true);
  RecordOutcome(Result::Failure("block " + BlockName() + " not sent: " + why));
  lanChannelState_.store(LcsIdle);
  appReceiveStatus_.store(ArcIdle);  // last: the block now belongs to the sender again
}

void NetworkLink::AbandonPendingBlock() {
  Logout().AddToLog("packet #" + std::to_string(cmdrecord_.Addr()) + " dropped: the send has stopped", true,
                    true);
  // Only the wait for an answer is dropped; a peer block being received carries on.
  if (lanChannelState_.load() == LcsWaitAckNak) lanChannelState_.store(LcsIdle);
  appReceiveStatus_.store(ArcIdle);
}

// --- connection and socket operations ------------------------------------------------------

bool NetworkLink::PassGoesOn() const {
  // Either the link's quit flag or the halt token ends the pass.
  return !quit_.load() && !HaltToken().stop_requested();
}

bool NetworkLink::EnsureConnection() {
  if (!PassGoesOn()) return false;
  if (TransportOpen()) return true;
  // With a block pending, the link tries up to connectAttempts times (at least once) and ignores
  // the backoff. Without one, it tries once and only after nextConnectAttempt_.
  const bool pending = appReceiveStatus_.load() == ArcReady;
  if (!linkOpen_.load()) {
    if (pending)
      GiveUp("packet #" + std::to_string(cmdrecord_.Addr()) + " not sent: the link is closed",
             "the link is closed");
    return false;
  }
  if (!pending && Clock::now() < nextConnectAttempt_) return false;

  std::string error;
  const int attempts = pending ? std::max(1, timings_.connectAttempts) : 1;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    Stash(STOpenSocket, attempt, LanStateName(LanState()) + ArcStatusName(Status()) + "connecting");
    const Result connected = ConnectTransport();
    error = connected.message;
    if (connected.IsOk()) {
      Stash(STOpenSocket, attempt, "connected");
      // Even after connecting, a stop that came during the connect ends the pass.
      return PassGoesOn();
    }
    Stash(STOpenSocket, attempt, "connect failed");
    if (!PassGoesOn() || StopRequested()) return false;
    if (attempt < attempts && !PauseInPass(timings_.retryPause, kPauseStep)) return false;
  }
  // The backoff starts only after every attempt has failed, and it delays later idle connects.
  nextConnectAttempt_ = Clock::now() + timings_.reconnectBackoff;
  if (pending) {
    const std::string where = Host() + ":" + std::to_string(Port());
    GiveUp("packet #" + std::to_string(cmdrecord_.Addr()) + " not sent: cannot connect to " + where + ". " +
               error,
           "the connection to " + where + " could not be re-established (" + error + ")");
  }
  return false;
}

bool NetworkLink::SendLogged(const void* data, int len, const char* errorText, std::string* failure) {
  // The write has its own deadline and the halt token, and a missing transport counts as a failed
  // write.
  const Result written =
      transport_
          ? transport_->Write(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(len)),
                              DeadlineIn(timings_.writeTimeout), HaltToken())
          : Result::Failure("not connected");
  const bool ok = written.IsOk();
  const std::string& error = written.message;
  // Failures during a stop or quit are not logged. The optional failure text is filled in either
  // way.
  if (!ok && PassGoesOn() && !StopRequested()) {
    Logout().AddToLog(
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
  // A deadline of now takes only what has already arrived. Whatever was read is returned, even
  // when the read reports an error.
  const Result read =
      transport_ ? transport_->Read(out, max, Clock::now()) : Result::Failure("not connected");
  if (!read.IsOk())
    Logout().AddToLog(std::string(errorText) + PrintableString(out) + "\n\r" + read.message, true, true);
  return out;
}

void NetworkLink::CloseForRetry() {
  if (!TransportOpen()) return;
  Stash(STCloseSocket, 0, "disconnecting for retry");
  {
    // The lock is held only around Close.
    std::lock_guard<std::mutex> lock(transportLock_);
    transport_->Close();
  }
  Stash(STCloseSocket, 0, "disconnected");
}

bool NetworkLink::PauseInPass(std::chrono::milliseconds duration, std::chrono::milliseconds step) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    if (!PassGoesOn() || StopRequested()) return false;
    // Each sleep is capped by the remaining time. Example: 100 ms in 16 ms steps means six sleeps
    // of 16 ms, then one of 4 ms, with a stop check before each.
    std::this_thread::sleep_for(std::min<Clock::duration>(step, until - Clock::now()));
  }
  // The final check makes a stop that comes during the last sleep still return false.
  return PassGoesOn() && !StopRequested();
}

// --- traces ---------------------------------------------------------------------------------

void NetworkLink::TraceStates() {
  const LanChannelState lan = lanChannelState_.load();
  const AppReceiveStatus arc = appReceiveStatus_.load();
  // Both names are written whenever either one changes.
  if (lan == lastlan_ && arc == lastarc_) return;
  Stash(STLanBuild, 0, "new lan state " + LanStateName(lan));
  Stash(STLanBuild, 0, "new arc status " + ArcStatusName(arc));
  lastlan_ = lan;
  lastarc_ = arc;
}

void NetworkLink::TraceBlock(Stashtype what, std::int32_t value, const std::string& prefix,
                             const CmdRecord& rec, int n) const {
  // The record is formatted by RecToStr with length n and made printable before it is stashed.
  Stash(what, value, prefix + PrintableString(RecToStr(rec, n)));
}
