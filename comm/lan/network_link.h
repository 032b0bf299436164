#pragma once
// NetworkLink: the link to a cutter on the network. The cut job travels
// over one TCP connection (port 23 unless the port name says otherwise) in
// CRC-checked blocks (comm/lan/lan_block.h), one block at a time; the cutter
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
// receives blocks from the cutter, checks and acknowledges them and hands
// their data to the peer-data handler, when one is installed. The link knows
// nothing of the port that owns it, nor of what carries its bytes: a
// connector (TCP unless told otherwise) gives it a byte transport.
//
// Threads: the protocol runs on one thread, the link's own, from Connect()
// to Disconnect(): it writes the pending block, reads answers and blocks,
// resends and reconnects. It runs a pass every 15 ms while nothing is
// pending and every millisecond while a block waits for its answer. PostIt
// hands it the blocks one at a time (it writes the outgoing block only while
// Status() is ARC_Idle, the protocol thread reads it only while it is
// ARC_Ready: the status is the hand-over) and WaitIdle waits for it. Both
// take the stop token of the send they belong to; a stop cancels the
// pending block, and the link then sends nothing more (its owner opens a new
// link for the next send). Disconnect(), from any thread, ends a pass busy
// resending at its next wait.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "comm/lan/lan_address.h"
#include "comm/lan/lan_block.h"
#include "comm/ports/output_port.h"
#include "comm/stash.h"
#include "comm/transport/byte_transport.h"
#include "geometry/utils.h"
#include "settings/job_control.h"
#include "settings/result.h"
#include "settings/stop_token.h"

// The wire side of the link.
enum LanChannelState { LcsIdle, LcsWaitAckNak, LcsReceiving, LcsRecvDone };
// The sender's block: none pending, or one built and waiting to be sent or answered.
enum AppReceiveStatus { ArcIdle, ArcReady };

// The names written in traces: "LCS_Idle ", ..., "ARC_IDLE ", "ARC_READY ".
std::string LanStateName(LanChannelState state);
std::string ArcStatusName(AppReceiveStatus status);

// The link's waits. The defaults are the cutter protocol's; tests shorten them.
struct LanTimings {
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
struct LanStatistics {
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

// What a connector made: a transport, or why there is none.
struct LinkConnection {
  std::unique_ptr<ByteTransport> transport;  // nullptr when it failed
  Result result;
  bool refused = false;  // nobody listens there: trying again at once will not help
};
// Connects the link to host:port by the deadline, or until stop.
using LinkConnector = std::function<LinkConnection(const std::string& host, std::uint16_t port,
                                                   Deadline deadline, const orvex::stop_token& stop)>;
// The connector of real cutters: a TCP connection.
LinkConnection ConnectTcp(const std::string& host, std::uint16_t port, Deadline deadline,
                          const orvex::stop_token& stop);

class NetworkLink {
 public:
  // Resends of one block before it is given up.
  static constexpr int kMaxRetries = 5;

  // Creates the link. Nothing is connected yet.
  explicit NetworkLink(const LanTimings& timings = {}, LinkConnector connector = ConnectTcp);
  // Stops the protocol thread and closes the connection.
  ~NetworkLink();
  NetworkLink(const NetworkLink&) = delete;
  NetworkLink& operator=(const NetworkLink&) = delete;

  // --- address ----------------------------------------------------------------
  std::string Host() const;
  void SetHost(const std::string& host);
  std::uint16_t Port() const;
  void SetPort(std::uint16_t port);
  // Sets host and port from "host" or "host:port" (see ParseLanAddress);
  // failed with the reason, and nothing changed, for a malformed text.
  Result SetAddress(const std::string& hostAndPort);

  // --- connection ---------------------------------------------------------------
  // Connects to Host on Port and starts the protocol thread. Failed with the
  // reason when it cannot connect.
  Result Connect();
  // Lets a running exchange finish (up to one disconnectWait, ending on
  // cancel or exit), stops the protocol thread and closes the connection
  // (with notifyPeer an orderly end, otherwise a reset). The link then stays
  // closed until the next Connect(); a block still pending is given up.
  void Disconnect(bool notifyPeer = true);
  // True while connected (or received bytes still wait to be read).
  bool Connected();
  // The last Connect failed because the host refused the connection.
  bool LastConnectRefused() const { return lastConnectRefused_.load(); }

  // --- sending ------------------------------------------------------------------
  // Packs text into blocks and hands them to the protocol thread one by one,
  // each once the one before was answered. Returns when the last block has
  // been handed over (it is then still pending: see WaitIdle). Failed as
  // soon as a block has been given up (and nothing more is sent), canceled
  // when stop is requested, ok otherwise.
  Result PostIt(const std::string& text, orvex::stop_token stop = {});
  // Waits until no block is pending and the wire is idle, for at most
  // limit; ends on cancel or exit. Returns Outcome(), or failed when a block
  // is still unanswered at the limit.
  Result WaitIdle(std::chrono::milliseconds limit, orvex::stop_token stop = {});
  // The outcome of everything handed to this link so far: ok, or failed
  // naming the block given up and why, or canceled. Once failed or canceled
  // the link sends no more blocks; its owner opens a new link.
  Result Outcome() const;
  bool Failed() const { return Outcome().IsFailed(); }

  AppReceiveStatus Status() const { return appReceiveStatus_.load(); }
  LanChannelState LanState() const { return lanChannelState_.load(); }
  // No block pending and the wire idle.
  bool Idle() const { return Status() == ArcIdle && LanState() == LcsIdle; }

  // --- received data ------------------------------------------------------------
  // Told, on the protocol thread, the data of every new block the cutter
  // sends. Install before Connect.
  using PeerDataHandler = std::function<void(const std::string& data)>;
  void SetPeerDataHandler(PeerDataHandler handler) { peerData_ = std::move(handler); }

  LanStatistics Statistics() const;
  const LanTimings& Timings() const { return timings_; }

  // The answer time for a block of blockSize bytes and the receive time, in
  // the given protocol second.
  using Seconds = std::chrono::duration<double>;
  static Seconds AnswerTime(int blockSize, Seconds oneSecond);
  static Seconds ReceiveTime(int blockSize, Seconds oneSecond);

 private:
  enum class Step { Again, RoundEnd, PassEnd };
  using Clock = std::chrono::steady_clock;

  // State machine steps (network_link_pass.cpp).
  Step StepIdle(std::string& carry);
  Step BeginReceive(const std::string& data);
  Step StepWaitAckNak(std::string& carry);
  Step StepReceiving();
  Step StepRecvDone();
  Step ResendAfterNak(std::string& carry);
  Step ResendAfterTimeout(std::string& carry);
  Step PrepareResend(std::string& carry, const char* errorText, bool afterTimeout);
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
  // One pass of the state machine, on the protocol thread.
  void RunPass();
  bool EnsureConnection();
  Result ConnectTransport();
  bool PassGoesOn() const;
  bool SendLogged(const void* data, int len, const char* errorText, std::string* failure = nullptr);
  std::string ReadLogged(std::size_t max, const char* errorText);
  bool TransportOpen();
  void CloseForRetry();
  bool PauseInPass(std::chrono::milliseconds duration, std::chrono::milliseconds step);
  // Reads what has arrived after a reconnect: true when a block from the
  // peer begins (its first byte is then in carry); other bytes are dropped.
  bool SortArrivedBytes(std::string& carry);
  void GiveUp(const std::string& logText, const std::string& why);
  void AbandonPendingBlock();
  void TraceStates();
  void TraceBlock(Stashtype what, std::int32_t value, const std::string& prefix, const CmdRecord& rec,
                  int n) const;
  std::string BlockName() const;

  bool LinkOpen() const { return linkOpen_.load(); }
  bool StopRequested() const { return cancel_.load(); }
  // Routes stop to StopRequested() for the scope of one PostIt or WaitIdle.
  class StopScope {
   public:
    StopScope(NetworkLink& link, const orvex::stop_token& stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

   private:
    struct Raise {
      NetworkLink* link;
      void operator()() const { link->RaiseCancel(); }
    };
    NetworkLink& link_;
    std::optional<orvex::stop_callback<Raise>> callback_;
  };
  void RaiseCancel();
  void RecordOutcome(const Result& result);
  void BuildNextBlock(const std::string& text, std::size_t& i);

  // --- the protocol thread ------------------------------------------------------
  void StartProtocol();
  void StopProtocol();
  void ProtocolLoop();
  // Wakes the protocol thread for a pass now.
  void Poke();
  // Waits until the protocol thread has run a pass or until limit.
  void WaitForPass(std::chrono::milliseconds limit);
  // Stops writes, pauses and connects of the protocol thread at their next check.
  orvex::stop_token HaltToken() const;

  static double SecondsSince(Clock::time_point t);
  static Seconds Since(Clock::time_point t) { return Seconds(SecondsSince(t)); }

  // --- the timings -----------------------------------------------------------------
  const LanTimings timings_;
  const Seconds oneSecond_;
  const LinkConnector connector_;
  PeerDataHandler peerData_;

  // --- address and connection --------------------------------------------------
  mutable std::mutex addressLock_;  // guards host_, port_
  std::string host_;
  std::uint16_t port_ = kLanDefaultPort;
  // Replaced only by the protocol thread while it runs, by the caller
  // otherwise; Connected() looks at it from any thread.
  mutable std::mutex transportLock_;
  std::unique_ptr<ByteTransport> transport_;
  std::atomic<bool> lastConnectRefused_{false};

  // --- the outgoing block: written by PostIt while ARC_Idle, read by a pass while ARC_Ready
  CmdRecord cmdrecord_;
  std::int32_t cmdptr_ = 0;
  std::int32_t maxXmitLen_ = 0;
  Seconds writeTime_{0};  // allowed for the answer
  std::int32_t retrycount_ = 0;
  std::int32_t blockWrites_ = 0;  // whole writes of the pending block
  std::int32_t nexttran_ = 0;
  std::uint64_t bytesBuilt_ = 0;  // data bytes packed into blocks so far
  std::uint64_t blockFirst_ = 0;  // data offset of the pending block's first byte
  CmdRecord zerorecord_;          // 4012 blanks, sent before a retry disconnect

  // --- owned by the protocol thread ------------------------------------------
  CmdRecord rxrecord_;
  std::int32_t rxptr_ = 0;
  std::int32_t maxRecvLen_ = 0;
  std::uint16_t crcsave_ = 0;
  std::uint32_t nextrecv_ = 0;
  Seconds readTime_{0};  // allowed for receiving a block
  Clock::time_point readTimeOut_{};
  Clock::time_point writeTimeOut_{};
  Clock::time_point writestart_{};
  Clock::time_point nextConnectAttempt_{};
  LanChannelState lastlan_ = static_cast<LanChannelState>(1);
  AppReceiveStatus lastarc_ = static_cast<AppReceiveStatus>(1);
  std::uint64_t skippedBytes_ = 0;  // skipped since they were last logged
  Clock::time_point skippedLogged_{};

  // --- shared between threads ---------------------------------------------------
  // Between Connect() and Disconnect(): only then does a pass reconnect a
  // broken connection by itself.
  std::atomic<bool> linkOpen_{false};
  // The running send was asked to stop.
  std::atomic<bool> cancel_{false};
  // Answers the cutter owes on this connection: one per whole write of a
  // block, less those received. A new connection owes none.
  std::atomic<std::int32_t> answersOwed_{0};
  std::atomic<AppReceiveStatus> appReceiveStatus_{ArcIdle};
  std::atomic<LanChannelState> lanChannelState_{LcsIdle};

  mutable std::mutex resultLock_;  // guards result_
  Result result_;
  std::atomic<bool> stopped_{false};  // result_ is failed or canceled

  struct AtomicStatistics {
    std::atomic<std::int32_t> xmitcount{0}, transmitcount{0}, transmitbytes{0}, nakcount{0}, timeoutcount{0},
        receivecount{0}, duplicaterecord{0}, resendcount{0}, connectcount{0};
    std::atomic<double> transmitbps{0}, writesum{0};
    std::atomic<std::uint32_t> nextrecv{0};
    std::atomic<std::int32_t> nexttran{0};
  } stats_;

  // --- the protocol thread ------------------------------------------------------------
  std::thread protocol_;
  std::mutex wakeLock_;             // guards poked_; the condition variables wait on it
  std::condition_variable wake_;    // for the protocol thread: a block, a stop
  std::condition_variable passed_;  // for the callers: a pass has ended
  bool poked_ = false;
  std::atomic<std::uint64_t> passes_{0};
  std::atomic<bool> quit_{false};  // the protocol thread is to end
  mutable std::mutex haltLock_;    // guards halt_
  orvex::stop_source halt_;
};
