#pragma once
// Serial: a serial line to a cutter over a byte transport (a tty device
// unless a line opener says otherwise, as the tests' in-memory line does).
// A send writes the framed text in paced chunks straight to the transport;
// while the line is open a worker thread (CommThread) reads what the cutter
// says into the input queue, feeds the terminal and notices when the idle
// timer has run out. The request and reply operations (SendMessage,
// GetResponse, ...) live in serial_request.cpp.
//
// The port opens lazily and closes itself: every activity restarts the idle
// timer, the first activity on a closed port opens it, and when the timer
// runs out with nothing being written the port closes.
//
// The device is opened non-blocking in raw mode at 8 data bits, no parity,
// one stop bit and the flow control of the line options.
//
// Threads: one thread at a time uses a port, its owner: the thread that
// created it, or the one that last called SendMessage, SendResponse or
// GetResponse (a desktop app sends on a worker thread; it never blocks its
// window). Only the owner opens, writes or closes the line. The worker
// thread leaves what only the owner may do (closing the port when the idle
// timer has run out) in the port's task list; the owner runs it inside its
// own waits and whenever it calls Poll().
//
// Stopping: every send and every request takes its own orvex::stop_token. A
// stop ends that call (and closes the port); it never outlives the call, so
// the next one starts afresh.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/ports/output_port.h"
#include "comm/serial/char_queue.h"
#include "comm/serial/idle_timer.h"
#include "comm/serial/serial_line.h"
#include "comm/serial/terminal.h"
#include "comm/transport/byte_transport.h"
#include "settings/job_control.h"
#include "settings/stop_token.h"

class CommThread;

enum HandshakeMode { ThAuto, ThXonXoff };
enum ParityMode { ParityNone, ParityOdd, ParityEven };
enum StopBitCount { StopBits1, StopBits15, StopBits2 };
// Why the last GetResponse stopped.
enum LoopExitReason { ELTimeout, ELTooManyChars, ELLineFeedReceived };

// The port's log-line event (the main window's Logmessage).
using LogMessageHandler = std::function<void(const std::string& msg, bool adddate)>;

// Opens the line of a port: the device path at a speed with a flow control.
using LineOpener = std::function<ResultWith<std::unique_ptr<ByteTransport>>(
    const std::string& port, std::int32_t baud, SerialFlowControl flow)>;
// The opener of real devices (comm/transport/tty_transport.h).
ResultWith<std::unique_ptr<ByteTransport>> OpenDeviceLine(const std::string& path, std::int32_t baud,
                                                          SerialFlowControl flow);

class Serial {
 public:
  // Stores the settings, creates the input queue of BufferSize bytes and the
  // idle timer, then sets the read time-out of 5 s, which opens the device.
  // The calling thread becomes the owner.
  // A device that cannot be opened leaves OpenOk() false and OpenError() set;
  // no exception reaches the caller.
  Serial(const std::string& port, std::int32_t baud, ParityMode parity, std::int32_t databits,
         StopBitCount stopBits, std::int32_t bufferSize, HandshakeMode handshake, bool ismmc,
         const std::string& devicename, LineOpener openLine = OpenDeviceLine);
  ~Serial();
  Serial(const Serial&) = delete;
  Serial& operator=(const Serial&) = delete;

  // --- line operations ------------------------------------------------------
  // Opens the line (nothing for a null port or an open one). On failure
  // OpenOk() is false and OpenError() says why.
  void OpenPort();
  // One read pass: moves what the line has (up to 1000 bytes) into the
  // input queue. True when at least one byte was read.
  bool ReadComm();
  // Stores the read time-out, which is also the idle period and the pause
  // after every written chunk, and opens a closed port.
  void SetReadTimeout(std::chrono::milliseconds timeout);
  // Stops the worker, lets the line's output drain (at most one read
  // time-out), closes it and empties the input queue.
  void ClosePort();

  // --- request and response (serial_request.cpp) ------------------------------
  // Reads a reply of up to len bytes, ending at CR (text mode), at len bytes
  // or when no byte came for the read time-out; a stop closes the port.
  std::string GetResponse(std::int32_t len, orvex::stop_token stop = {});
  std::string GetResponseRetry(std::int32_t len, orvex::stop_token stop = {});
  // Writes the framed message (comm/framing.h) in chunks of at most 4000
  // bytes, each followed by the chunk pause, and waits until it has gone out.
  // A job reports its progress ("send", after every chunk). The result says
  // whether every byte went out, the send was canceled, or it failed and
  // why; a partial send is never delivered.
  Result SendMessage(const std::string& message, TransferKind kind, orvex::stop_token stop = {},
                     const ProgressCallback& progress = {});
  // Sends message as a command and returns the reply of up to len bytes.
  std::string SendResponse(const std::string& message, std::int32_t len, orvex::stop_token stop = {});
  std::string SendResponseRetry(const std::string& msg, std::int32_t len, orvex::stop_token stop = {});
  // Reads and discards all pending input, logging what was not a lone LF.
  void EmptyBuffer();

  // --- terminal -------------------------------------------------------------
  void DoTerminal(std::int32_t ch) { terminalScreen_.DoTerminal(ch); }
  void ClearLog() { terminalScreen_.ClearLog(); }
  SerialTerminal& TerminalScreen() { return terminalScreen_; }

  // --- small operations -----------------------------------------------------
  // True for the null port names (PortKindOf): such a port never opens a
  // device, reports open and drops every byte.
  bool PortNone() const { return nullPort_.load(); }
  // Stops the idle timer, opens the port if it is closed (on the owner thread
  // only) and restarts the timer.
  void RestartIdleTimer();
  // The idle timer's handler, run on the owner thread.
  void IdleTimerTimer();
  // Runs, on the owner thread, what the worker left for it (the idle close).
  // A port nobody sends on closes only when its owner polls it.
  void Poll();
  // The byte itself for 32..126, CR and LF; otherwise "#" + its code.
  static std::string ByteToString(std::uint8_t c);
  void SetCursor(std::int32_t x, std::int32_t y) { terminalScreen_.SetCursor(x, y); }

  // The device's presence flag, owned elsewhere; nullptr means always present.
  void SetPortPresent(const std::atomic<bool>* present) { portpresent_.store(present); }
  bool PortAbsent() const {
    const std::atomic<bool>* present = portpresent_.load();
    return present && !present->load();
  }
  // Runs the owner's pending tasks when called on the owner thread; does
  // nothing on any other thread. RunPendingTasksIfDue does it at most every
  // 0.1 s.
  void RunPendingTasks();
  void RunPendingTasksIfDue();
  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_.load(); }
  // The running send or request was asked to stop.
  bool StopRequested() const { return cancel_.load(); }
  // Makes the calling thread the owner and, for a token that can be stopped,
  // routes its stop to StopRequested() until the scope ends. A scope with an
  // empty token leaves the enclosing call's stop in force.
  class StopScope {
   public:
    StopScope(Serial& port, const orvex::stop_token& stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

   private:
    struct Raise {
      Serial* port;
      void operator()() const {
        port->cancel_.store(true);
        port->Halt();
      }
    };
    Serial& port_;
    bool ownsStop_;
    std::optional<orvex::stop_callback<Raise>> callback_;
  };
  // ClosePort is stopping the port (waits on the worker thread give up).
  bool Closing() const { return closing_.load(); }

  // A write or read error (device unplugged, ...) stopped the port: no more
  // bytes are written until it has been closed and opened again.
  bool DeviceFailed() const { return deviceFailed_.load(); }
  // The device stopped taking data for the stall time-out (a device failure).
  bool Stalled() const { return stalled_.load(); }

  // The line's pacing. A change closes an open port; the next activity
  // opens it with the new line settings. On the owner thread.
  void SetLineOptions(const SerialLineOptions& options);
  const SerialLineOptions& LineOptions() const { return lineOptions_; }
  std::string DeviceError() const;

  // --- properties -----------------------------------------------------------
  bool AutoClose() const { return autoClose_.load(); }
  void SetAutoClose(bool v) { autoClose_.store(v); }
  std::int32_t Baud() const { return baud_; }
  // Stores the speed and closes the port; the next activity reopens it.
  void Setbaud(std::int32_t value);
  bool Binary() const { return binary_; }
  void SetBinary(bool v) { binary_ = v; }
  bool CharLog() const { return charLog_.load(); }
  void SetCharLog(bool v) { charLog_.store(v); }
  CharQueue& Input() { return *commInput_; }
  CursorPoint Cursor() const { return terminalScreen_.Cursor(); }
  std::int32_t DataBits() const { return databits_; }
  const std::string& DeviceName() const { return devicename_; }
  void SetDeviceName(const std::string& v) { devicename_ = v; }
  bool Echo() const { return echo_; }
  void Setecho(bool v) { echo_ = v; }
  std::int32_t ErrorCount() const { return errorCount_.load(); }
  void SetErrorCount(std::int32_t v) { errorCount_.store(v); }
  bool ErrorOccurred() const { return errorOccurred_.load(); }
  void SetErrorOccurred(bool v) { errorOccurred_.store(v); }
  LoopExitReason ExitLoopReason() const { return exitloopReason_; }
  void SetExitLoopReason(LoopExitReason v) { exitloopReason_ = v; }
  // Whether the line is open, and its tty descriptor (-1 without one).
  bool LineOpen() const { return lineOpen_.load(); }
  int Handle() const;
  LineIdleTimer& IdleTimer() { return idleTimer_; }
  bool Log() const { return log_; }
  void Setlog(bool v) { log_ = v; }
  std::int32_t MaxLines() const { return terminalScreen_.MaxLines(); }
  void SetMaxLines(std::int32_t v) { terminalScreen_.SetMaxLines(v); }
  std::vector<std::string>* Memo() const { return terminalScreen_.Memo(); }
  std::mutex* MemoLock() const { return terminalScreen_.MemoLock(); }
  // Installs the display lines and their lock (both owned by the window).
  void SetMemo(std::vector<std::string>* memo, std::mutex* memoLock) {
    terminalScreen_.SetMemo(memo, memoLock);
  }
  bool Mmc() const { return mmc_; }
  void Setmmc(bool v) { mmc_ = v; }
  std::int32_t Modified() const { return terminalScreen_.Modified(); }
  void SetModified(std::int32_t v) { terminalScreen_.SetModified(v); }
  // Trace lines of reads (and of writes) waiting to be logged.
  std::vector<std::string> Msg() const;
  std::vector<std::string> WriteMsg() const;
  bool NoClear() const { return noClear_; }
  void SetNoClear(bool v) { noClear_ = v; }
  // Installs the filter of the input queue.
  void SetOnPutByte(OnPutByte filter) { commInput_->SetOnPutByte(std::move(filter)); }
  const LogMessageHandler& OnLogMessage() const { return onLogMessage_; }
  void SetOnLogMessage(LogMessageHandler handler);
  bool OpenOk() const { return openOK_.load(); }
  ParityMode Parity() const { return parity_; }
  const std::string& Port() const { return port_; }
  // Renames the port; only while it is closed.
  void Setport(const std::string& v);
  std::chrono::milliseconds ReadTimeout() const { return readTimeout_; }
  std::int32_t RetryCount() const { return retryCount_; }
  void SetRetryCount(std::int32_t v) { retryCount_ = v; }
  StopBitCount StopBits() const { return stopBits_; }
  bool Terminal() const { return terminal_.load(); }
  void SetTerminal(bool v) { terminal_.store(v); }
  HandshakeMode Handshake() const { return handshake_; }

  // Text of the last open failure.
  std::string OpenError() const;

 protected:
  // Releases a pass lock (sleeping_) taken by atomic exchange when the pass
  // ends, however it ends.
  struct PassLockRelease {
    std::atomic<int>& flag;
    ~PassLockRelease() { flag.store(0); }
  };

  // Starts the worker thread if it is not running; stops and joins it.
  void StartCommThread();
  void StopCommThread();
  // Marks the device failed (once), counts the error and logs text.
  void MarkDeviceFailed(const std::string& text);
  // Writes the waiting trace lines to the log.
  void PostLogLines();
  // Puts received bytes into the input queue, with the character log lines
  // (CharLog with a log event) or the terminal trace in the log (Terminal),
  // then has the waiting lines logged. Every kind of port reads through this.
  void QueueReceived(const char* data, std::size_t count);
  // Adds a trace line for the log.
  void AddMsg(const std::string& line);
  void AddWriteMsg(const std::string& line);
  // Raises the log-line event when one is installed; false when none is.
  bool RaiseLogMessage(const std::string& msg, bool adddate);
  // True when the log-line event is installed (safe on any thread).
  bool HasLogEvent() const { return hasLogEvent_.load(); }
  // Idle period and read time-out in milliseconds.
  std::int64_t ReadTimeoutMs() const { return readTimeout_.count(); }
  // Pauses in short sleeps, running the owner's tasks; ends early on a stop.
  void PauseFor(std::chrono::milliseconds duration, std::chrono::milliseconds step);
  // The pause after a written chunk: none with flow control, else the chunk
  // pause of the line options or the read time-out.
  std::int64_t ChunkPauseMs() const;
  // Waits until the device has sent what its driver holds; false (and the
  // port marked failed) when the line stalled.
  bool DrainLine();
  // Bytes written that have left the driver, and those the line took, over
  // the port's life.
  std::int64_t BytesOnTheLine() const;
  std::int64_t BytesAccepted() const;

  // Fields, in the order of the port's record.
  std::atomic<bool> autoClose_{true};
  std::atomic<std::int64_t> bytesWritten_{0};  // bytes the lines closed so far accepted
  std::int32_t baud_;
  bool binary_ = false;
  std::int32_t bufferSize_;
  std::string devicename_;
  std::int32_t databits_;
  bool echo_ = false;
  std::atomic<bool> errorOccurred_{false};
  std::atomic<std::int32_t> errorCount_{0};
  LoopExitReason exitloopReason_ = ELTimeout;
  HandshakeMode handshake_;
  bool log_ = false;
  bool mmc_;
  bool noClear_ = false;
  std::atomic<bool> openOK_{true};
  ParityMode parity_;
  std::string port_;
  std::int32_t retryCount_ = 3;
  StopBitCount stopBits_;
  std::atomic<bool> charLog_{false};
  std::unique_ptr<CommThread> commThread_;
  std::unique_ptr<CharQueue> commInput_;
  // The open line: set and reset by the owner while the worker is stopped.
  std::unique_ptr<ByteTransport> line_;
  std::atomic<bool> lineOpen_{false};
  const LineOpener openLine_;
  // Stops a write or drain in progress: requested by a stop of the running
  // call and by closing; made afresh with every open.
  mutable std::mutex haltLock_;
  orvex::stop_source halt_;
  LineIdleTimer idleTimer_;
  LogMessageHandler onLogMessage_;
  std::string rmsg_;  // read buffer, 1000 bytes
  std::chrono::milliseconds readTimeout_{0};
  std::atomic<int> sleeping_{0};
  std::atomic<bool> terminal_{false};
  // A chunk has been written and its pause has not passed yet.
  std::atomic<bool> txFull_{false};
  std::atomic<const std::atomic<bool>*> portpresent_{nullptr};

  SerialTerminal terminalScreen_;

  // ClosePort is stopping the port: a read error then is not a failure.
  std::atomic<bool> closing_{false};
  std::atomic<bool> deviceFailed_{false};
  std::atomic<bool> stalled_{false};
  SerialLineOptions lineOptions_;

 private:
  void Init(std::int32_t bufferSize);
  // One round of the reader thread: what arrived goes to the input queue and
  // on to the terminal; an expired idle timer is left for the owner. False
  // when the reader must end.
  bool ReaderRound(const CommThread& reader);
  // Writes bytes of a send, marking the line failed when it refuses. The
  // first bytes of a chunk say its size (for the trace), the others 0.
  void WriteChunk(std::string_view bytes, std::size_t chunkSize);
  // The pause after a written chunk, ending early on a stop or a failure.
  void ChunkPause();
  orvex::stop_token HaltToken() const;
  void Halt();
  // Leaves the idle handler for the owner thread when the timer has run out.
  void PostIdleTimerTick();

  std::atomic<bool> nullPort_{false};
  std::atomic<bool> hasLogEvent_{false};
  mutable std::mutex msgLock_;  // guards msg_, writeMsg_, deviceError_ and openError_
  std::vector<std::string> msg_;
  std::vector<std::string> writeMsg_;
  std::string deviceError_;
  std::string openError_;

  std::atomic<std::thread::id> owner_;
  std::atomic<bool> cancel_{false};
  std::mutex taskLock_;  // guards tasks_
  std::vector<std::function<void()>> tasks_;
  std::chrono::steady_clock::time_point lastTasks_{};
};

// The message for clearing the display with no port open.
inline constexpr const char* kNoSerialPortToClearMessage = "Must open serial port to clear log";
// Clears the display of port; false with no port (the caller shows
// kNoSerialPortToClearMessage).
bool ClearSerialLog(Serial* port);
