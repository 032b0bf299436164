#pragma once
// NetworkLink: the link to a cutter on the network. The cut job travels
// over one TCP connection (port 23 unless the port name says otherwise) in
// CRC-checked blocks (comm/lan_block.h), one block at a time; the cutter
// answers each with ACK or NAK. A NAK or a missing answer makes the link send
// blanks, reconnect and send the block again, up to five times; then the
// block is given up and so is the rest of the job: no later block is sent,
// since the cutter would cut a job with a hole in it. A block from the cutter
// instead of an answer costs a try as well, so a block is written at most six
// times whatever the peer sends.
//
// An answer counts only for a block written whole on the same connection,
// after it was written: every whole write is owed one answer. Bytes that are
// neither an answer nor the start of a block are skipped (and logged); an
// answer beyond what is owed means the peer acknowledges blocks it was never
// sent, so none of its acknowledgements can be trusted and the send fails. A
// write that fails or times out fails the send. The same state machine
// receives blocks from the cutter, checks and acknowledges them and queues
// their data for whoever reads them (TakeInput). The link knows nothing of
// the port that owns it.
//
// Driving: lantimer() runs the state machine as far as it can without
// waiting. The link's own timer thread runs it every 15 ms while connected,
// and PostIt() runs it while it waits for a block to be answered. PostIt and
// WaitIdle take the stop token of the send they belong to; a stop cancels
// the pending block, and the link then sends nothing more (its owner opens a
// new link for the next send). Passes
// exclude each other through timerlock (taken by atomic exchange); a pass
// that finds it taken returns at once. Everything a pass uses is owned by the
// pass holding timerlock, except the outgoing block, which PostIt writes only
// while Status() is ARC_Idle and a pass reads only while it is ARC_Ready; the
// status is the hand-over. The received-data queue has its own lock.
//
// A Disconnect() ends a pass running meanwhile (on another thread) at its
// next socket operation, without reconnecting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "comm/output_port.h"
#include "comm/lan_address.h"
#include "comm/lan_block.h"
#include "comm/stash.h"
#include "comm/tcp_client.h"
#include "geometry/utils.h"
#include "settings/job_control.h"
#include "settings/stop_token.h"

// The wire side of the link.
enum TLanChannelState { LCS_Idle, LCS_WaitAckNak, LCS_Receiving, LCS_RecvDone };
// The sender's block: none pending, or one built and waiting to be sent or answered.
enum TAppReceiveStatus { ARC_Idle, ARC_Ready };

// The names written in traces: "LCS_Idle ", ..., "ARC_IDLE ", "ARC_READY ".
std::string LanStateName(TLanChannelState state);
std::string ArcStatusName(TAppReceiveStatus status);

// The link's waits. The defaults are the cutter protocol's; tests shorten them.
struct TLanTimings {
  // The protocol's second: the answer time (0.4 ms per block byte, at least
  // 0.8 s below half a second) and the receive time (0.4 ms per block byte,
  // at least a sixth of it) scale with it.
  std::chrono::duration<double> oneSecond{1.0};
  std::chrono::milliseconds timerInterval{15};
  // Pause between the disconnect and the reconnect of a resend.
  std::chrono::milliseconds retryPause{320};
  // How long Disconnect lets a running exchange finish.
  std::chrono::milliseconds disconnectWait{1000};
  std::chrono::milliseconds connectTimeout{5000};
  // Longest time one block (or the blanks) may take to be written.
  std::chrono::milliseconds writeTimeout{10000};
  // Connect attempts, retryPause apart, before a pending block is given up
  // because the connection cannot be re-established.
  int connectAttempts = 3;
  // With no block pending, a failed reconnect is tried again after this.
  std::chrono::milliseconds reconnectBackoff{1000};
};

// Statistics for diagnosis; nothing in the program shows them.
struct TLanStatistics {
  std::int32_t xmitcount = 0;        // blocks built
  std::int32_t transmitcount = 0;    // blocks acknowledged
  std::int32_t transmitbytes = 0;    // data bytes acknowledged
  double transmitbps = 0;            // data bytes per second of acknowledged blocks
  double writesum = 0;               // seconds from first send to acknowledgement
  std::int32_t nakcount = 0;         // NAKs received and sent
  std::int32_t timeoutcount = 0;     // answer and receive time-outs
  std::int32_t receivecount = 0;     // new blocks received
  std::int32_t duplicaterecord = 0;  // duplicate blocks received
  std::int32_t resendcount = 0;      // blocks sent again after a NAK or time-out
  std::int32_t connectcount = 0;     // successful connects
  std::uint32_t nextrecv = 0;        // lowest sequence number not yet received
  std::int32_t nexttran = 0;         // sequence number of the next block built
};

class NetworkLink {
 public:
  // Resends of one block before it is given up.
  static constexpr int kMaxRetries = 5;
  // Received data held at most; a block that does not fit is refused with
  // NAK until some has been taken.
  static constexpr std::size_t kMaxInputQueue = 1024 * 1024;

  // Creates the link. Nothing is connected yet.
  explicit NetworkLink(const TLanTimings& timings = {});
  static std::unique_ptr<NetworkLink> CreateMe(const TLanTimings& timings = {});
  // Stops the timer thread and closes the connection.
  ~NetworkLink();
  NetworkLink(const NetworkLink&) = delete;
  NetworkLink& operator=(const NetworkLink&) = delete;

  // --- address ----------------------------------------------------------------
  std::string Host() const;
  void SetHost(const std::string& host);
  std::uint16_t Port() const;
  void SetPort(std::uint16_t port);
  // Sets host and port from "host" or "host:port" (see ParseLanAddress);
  // false with error, and nothing changed, for a malformed text.
  bool SetAddress(const std::string& hostAndPort, std::string& error);

  // --- connection ---------------------------------------------------------------
  // Connects to Host on Port and starts the timer. False when it fails;
  // LastConnectError() says why.
  bool Connect();
  // Lets a running exchange finish (up to one disconnectWait, ending on
  // cancel or exit), stops the timer and closes the connection. The link
  // then stays closed until the next Connect(); a block still pending is
  // given up.
  void Disconnect(bool ANotifyPeer = true);
  // True while connected (or received bytes still wait to be read).
  bool Connected();
  std::string LastConnectError() const;
  // The last Connect failed because the host refused the connection.
  bool LastConnectRefused() const { return FTransport.LastConnectRefused(); }
  // Socket read time-out in milliseconds.
  void SetReadTimeout(std::chrono::milliseconds timeout) { FTransport.SetReadTimeout(timeout); }
  std::chrono::milliseconds ReadTimeout() const { return FTransport.ReadTimeout(); }

  // --- sending ------------------------------------------------------------------
  // Packs sMsg into blocks and hands them to the state machine one by one,
  // running it while each waits for its answer. Returns when the last block
  // has been built (it is then still pending: see WaitIdle). The result is
  // failed as soon as a block has been given up (and nothing more is sent),
  // canceled when stop is requested, and delivered otherwise.
  TDeliveryResult PostIt(const std::string& sMsg, orvex::stop_token stop = {});
  // One pass of the state machine.
  void lantimer();
  // Waits (running the state machine) until no block is pending and the
  // wire is idle, for at most limit; ends on cancel or exit. Returns
  // Result(), or failed when a block is still unanswered at the limit.
  TDeliveryResult WaitIdle(std::chrono::milliseconds limit, orvex::stop_token stop = {});
  // The outcome of everything handed to this link so far: delivered, or
  // failed naming the block given up and why, or canceled. Once failed or
  // canceled the link sends no more blocks; its owner opens a new link.
  TDeliveryResult Result() const;
  bool Failed() const;

  TAppReceiveStatus Status() const { return AppReceiveStatus.load(); }
  TLanChannelState LanState() const { return LanChannelState.load(); }
  // No block pending and the wire idle.
  bool Idle() const { return Status() == ARC_Idle && LanState() == LCS_Idle; }

  // --- received data ------------------------------------------------------------
  // Takes up to max bytes of received block data, oldest first.
  std::string TakeInput(std::size_t max);
  std::size_t InputCount() const;

  // --- raw socket access ----------------------------------------------------------
  // Writes BufLen bytes from Value, waiting until they are written (or the
  // write time-out, cancel or exit); false when they could not be.
  bool SendBuffer(const void* Value, std::uint16_t BufLen);
  // Up to Value bytes that have already arrived; empty when none have.
  std::string ReadUpTo(std::uint16_t Value);

  TLanStatistics Statistics() const;
  const TLanTimings& Timings() const { return FTimings; }

  // The answer time for a block of blockSize bytes and the receive time, in
  // the given protocol second.
  using TSeconds = std::chrono::duration<double>;
  static TSeconds AnswerTime(int blockSize, TSeconds oneSecond);
  static TSeconds ReceiveTime(int blockSize, TSeconds oneSecond);

 private:
  enum class TStep { Again, RoundEnd, PassEnd };
  using TClock = std::chrono::steady_clock;

  // State machine steps (network_link_pass.cpp).
  TStep StepIdle(std::string& carry);
  TStep BeginReceive(const std::string& data);
  TStep StepWaitAckNak(std::string& carry);
  TStep StepReceiving();
  TStep StepRecvDone();
  TStep ResendAfterNak(std::string& carry);
  TStep ResendAfterTimeout(std::string& carry);
  TStep PrepareResend(std::string& carry, const char* errorText, bool afterTimeout);
  // Writes the pending block; a write that fails gives the block up.
  bool WriteBlock(const char* errorText);
  // Reads and skips every byte that has already arrived; false when they
  // held answers nobody was owed (the send has then failed).
  bool SkipArrived();
  // Accounts for bytes skipped as neither an answer nor a block; false on
  // answers beyond those owed.
  bool AccountSkipped(const std::string& bytes);
  void FailOnSurplusAnswers(std::int32_t surplus);
  void LogSkippedBytes(bool force);
  bool RunPass();
  bool EnsureConnection();
  bool ConnectTransport(std::string& error);
  bool PassGoesOn() const;
  bool SendLogged(const void* data, int len, const char* errorText, std::string* failure = nullptr);
  std::string ReadLogged(std::size_t max, const char* errorText);
  void CloseForRetry();
  bool PauseInPass(std::chrono::milliseconds duration, std::chrono::milliseconds step);
  // Reads what has arrived after a reconnect: true when a block from the
  // peer begins (its first byte is then in carry); other bytes are dropped.
  bool SortArrivedBytes(std::string& carry);
  void GiveUp(const std::string& logText, const std::string& why);
  void AbandonPendingBlock();
  void TraceStates();
  void TraceBlock(TStashtype what, std::int32_t value, const std::string& prefix, const TCmdRecord& rec,
                  int n) const;
  std::string BlockName() const;

  // Helpers shared by both threads.
  bool LinkOpen() const { return FLinkOpen.load(); }
  bool StopRequested() const { return FCancel.load(); }
  // Routes stop to StopRequested() for the scope of one PostIt or WaitIdle.
  class TStopScope {
   public:
    TStopScope(NetworkLink& link, const orvex::stop_token& stop);
    ~TStopScope();
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;

   private:
    struct TRaise {
      NetworkLink* link;
      void operator()() const { link->FCancel.store(true); }
    };
    NetworkLink& FLink;
    std::optional<orvex::stop_callback<TRaise>> FCallback;
  };
  void RecordOutcome(const TDeliveryResult& result);
  void BuildNextBlock(const std::string& sMsg, std::size_t& i);
  void StartTimer();
  void StopTimer();
  void TimerLoop();
  static double SecondsSince(TClock::time_point t);
  static TSeconds Since(TClock::time_point t) { return TSeconds(SecondsSince(t)); }

  // --- the timings -----------------------------------------------------------------
  const TLanTimings FTimings;
  const TSeconds FOneSecond;

  // --- address and connection --------------------------------------------------
  mutable std::mutex FAddressLock;  // guards FHost, FPort, FConnectError
  std::string FHost;
  std::uint16_t FPort = kLanDefaultPort;
  std::string FConnectError;
  TTcpClient FTransport;

  // --- the outgoing block: written by PostIt while ARC_Idle, read by a pass while ARC_Ready
  TCmdRecord cmdrecord;
  std::int32_t cmdptr = 0;
  std::int32_t MaxXmitLen = 0;
  TSeconds WriteTime{0};  // allowed for the answer
  std::int32_t retrycount = 0;
  std::int32_t FBlockWrites = 0;  // whole writes of the pending block
  std::int32_t nexttran = 0;
  std::uint64_t FBytesBuilt = 0;  // data bytes packed into blocks so far
  std::uint64_t FBlockFirst = 0;  // data offset of the pending block's first byte
  TCmdRecord zerorecord;          // 4012 blanks, sent before a retry disconnect

  // --- owned by the pass holding timerlock -----------------------------------
  TCmdRecord rxrecord;
  std::int32_t rxptr = 0;
  std::int32_t MaxRecvLen = 0;
  std::uint16_t crcsave = 0;
  std::uint32_t nextrecv = 0;
  TSeconds ReadTime{0};  // allowed for receiving a block
  TClock::time_point ReadTimeOut{};
  TClock::time_point WriteTimeOut{};
  TClock::time_point writestart{};
  TClock::time_point successtime{};
  TClock::time_point FNextConnectAttempt{};
  TLanChannelState lastlan = static_cast<TLanChannelState>(1);
  TAppReceiveStatus lastarc = static_cast<TAppReceiveStatus>(1);
  std::uint64_t FPassEpoch = 0;
  std::uint64_t FSkippedBytes = 0;  // skipped since they were last logged
  TClock::time_point FSkippedLogged{};

  // --- shared between threads ---------------------------------------------------
  std::atomic<std::int32_t> timerlock{0};
  // Advanced by a Disconnect from outside a pass: a pass begun before it ends.
  std::atomic<std::uint64_t> FEpoch{0};
  std::atomic<bool> FShutdown{false};
  // Between Connect() and Disconnect(): only then does a pass reconnect a
  // broken connection by itself.
  std::atomic<bool> FLinkOpen{false};
  // The running send was asked to stop.
  std::atomic<bool> FCancel{false};
  // Answers the cutter owes on this connection: one per whole write of a
  // block, less those received. A new connection owes none.
  std::atomic<std::int32_t> FAnswersOwed{0};
  std::atomic<TAppReceiveStatus> AppReceiveStatus{ARC_Idle};
  std::atomic<TLanChannelState> LanChannelState{LCS_Idle};

  mutable std::mutex FResultLock;  // guards FResult
  TDeliveryResult FResult = TDeliveryResult::Ok();
  std::atomic<bool> FStopped{false};  // FResult is failed or canceled

  mutable std::mutex FInputLock;  // guards inputqueue
  std::string inputqueue;

  struct TAtomicStatistics {
    std::atomic<std::int32_t> xmitcount{0}, transmitcount{0}, transmitbytes{0}, nakcount{0}, timeoutcount{0},
        receivecount{0}, duplicaterecord{0}, resendcount{0}, connectcount{0};
    std::atomic<double> transmitbps{0}, writesum{0};
    std::atomic<std::uint32_t> nextrecv{0};
    std::atomic<std::int32_t> nexttran{0};
  } FStats;

  // --- the 15 ms timer ------------------------------------------------------------
  std::mutex FTimerLock;  // guards FTimerThread and FTimerQuit
  std::condition_variable FTimerWake;
  std::thread FTimerThread;
  bool FTimerQuit = false;
  std::atomic<bool> FTimerEnabled{false};
};
