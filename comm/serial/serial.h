#pragma once
// TSerial: a serial line to a cutter over a byte transport (a tty device
// unless a line opener says otherwise, as the tests' in-memory line does).
// A send writes the framed text in paced chunks straight to the transport;
// while the line is open a worker thread (TCommThread) reads what the cutter
// says into the input queue, feeds the terminal and notices when the idle
// timer has run out. The request and reply operations (send_message,
// get_response, ...) live in serial_request.cpp.
//
// The port opens lazily and closes itself: every activity restarts the idle
// timer, the first activity on a closed port opens it, and when the timer
// runs out with nothing being written the port closes.
//
// The device is opened non-blocking in raw mode at 8 data bits, no parity,
// one stop bit and the flow control of the line options.
//
// Threads: one thread at a time uses a port, its owner: the thread that
// created it, or the one that last called send_message, send_response or
// get_response (a desktop app sends on a worker thread; it never blocks its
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

class TCommThread;

enum THandshake { TH_Auto, TH_XonXoff };
enum TParity { ParityNone, ParityOdd, ParityEven };
enum TStopBits { StopBits_1, StopBits_1_5, StopBits_2 };
// Why the last get_response stopped.
enum TExitLoopReason { ELTimeout, ELTooManyChars, ELLineFeedReceived };

// The port's log-line event (the main window's logmessage).
using TOnLogMessage = std::function<void(const std::string& msg, bool adddate)>;

// Opens the line of a port: the device path at a speed with a flow control.
using LineOpener = std::function<ResultWith<std::unique_ptr<ByteTransport>>(
    const std::string& port, std::int32_t baud, TSerialFlowControl flow)>;
// The opener of real devices (comm/transport/tty_transport.h).
ResultWith<std::unique_ptr<ByteTransport>> OpenDeviceLine(const std::string& path, std::int32_t baud,
                                                          TSerialFlowControl flow);

class TSerial {
 public:
  // Stores the settings, creates the input queue of BufferSize bytes and the
  // idle timer, then sets the read time-out of 5 s, which opens the device.
  // The calling thread becomes the owner.
  // A device that cannot be opened leaves OpenOk() false and OpenError() set;
  // no exception reaches the caller.
  TSerial(const std::string& port, std::int32_t baud, TParity Parity, std::int32_t Databits,
          TStopBits StopBits, std::int32_t BufferSize, THandshake Handshake, bool ismmc,
          const std::string& devicename, LineOpener openLine = OpenDeviceLine);
  ~TSerial();
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  // --- line operations ------------------------------------------------------
  // Opens the line (nothing for a null port or an open one). On failure
  // OpenOk() is false and OpenError() says why.
  void open_port();
  // One read pass: moves what the line has (up to 1000 bytes) into the
  // input queue. True when at least one byte was read.
  bool read_comm();
  // Stores the read time-out, which is also the idle period and the pause
  // after every written chunk, and opens a closed port.
  void SetReadTimeout(std::chrono::milliseconds timeout);
  // Stops the worker, lets the line's output drain (at most one read
  // time-out), closes it and empties the input queue.
  void close_port();

  // --- request and response (serial_request.cpp) ------------------------------
  // Reads a reply of up to len bytes, ending at CR (text mode), at len bytes
  // or when no byte came for the read time-out; a stop closes the port.
  std::string get_response(std::int32_t len, orvex::stop_token stop = {});
  std::string GetResponseRetry(std::int32_t len, orvex::stop_token stop = {});
  // Writes the framed message (comm/framing.h) in chunks of at most 4000
  // bytes, each followed by the chunk pause, and waits until it has gone out.
  // A job reports its progress ("send", after every chunk). The result says
  // whether every byte went out, the send was canceled, or it failed and
  // why; a partial send is never delivered.
  Result send_message(const std::string& message, TransferKind kind, orvex::stop_token stop = {},
                      const ProgressCallback& progress = {});
  // Sends message as a command and returns the reply of up to len bytes.
  std::string send_response(const std::string& message, std::int32_t len, orvex::stop_token stop = {});
  std::string SendResponseRetry(const std::string& msg, std::int32_t len, orvex::stop_token stop = {});
  // Reads and discards all pending input, logging what was not a lone LF.
  void EmptyBuffer();

  // --- terminal -------------------------------------------------------------
  void doterminal(std::int32_t ch) { FTerminalScreen.doterminal(ch); }
  void ClearLog() { FTerminalScreen.ClearLog(); }
  TSerialTerminal& TerminalScreen() { return FTerminalScreen; }

  // --- small operations -----------------------------------------------------
  // True for the null port names (PortKindOf): such a port never opens a
  // device, reports open and drops every byte.
  bool portnone() const { return FNullPort.load(); }
  // Stops the idle timer, opens the port if it is closed (on the owner thread
  // only) and restarts the timer.
  void restartIdleTimer();
  // The idle timer's handler, run on the owner thread.
  void IdleTimerTimer();
  // Runs, on the owner thread, what the worker left for it (the idle close).
  // A port nobody sends on closes only when its owner polls it.
  void Poll();
  // The byte itself for 32..126, CR and LF; otherwise "#" + its code.
  static std::string ByteToString(std::uint8_t c);
  void SetCursor(std::int32_t x, std::int32_t y) { FTerminalScreen.SetCursor(x, y); }

  // The device's presence flag, owned elsewhere; nullptr means always present.
  void SetPortPresent(const std::atomic<bool>* present) { portpresent.store(present); }
  bool PortAbsent() const {
    const std::atomic<bool>* present = portpresent.load();
    return present && !present->load();
  }
  // Runs the owner's pending tasks when called on the owner thread; does
  // nothing on any other thread. RunPendingTasksIfDue does it at most every
  // 0.1 s.
  void RunPendingTasks();
  void RunPendingTasksIfDue();
  bool OnOwnerThread() const { return std::this_thread::get_id() == FOwner.load(); }
  // The running send or request was asked to stop.
  bool StopRequested() const { return FCancel.load(); }
  // Makes the calling thread the owner and, for a token that can be stopped,
  // routes its stop to StopRequested() until the scope ends. A scope with an
  // empty token leaves the enclosing call's stop in force.
  class TStopScope {
   public:
    TStopScope(TSerial& port, const orvex::stop_token& stop);
    ~TStopScope();
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;

   private:
    struct TRaise {
      TSerial* port;
      void operator()() const {
        port->FCancel.store(true);
        port->Halt();
      }
    };
    TSerial& FPort;
    bool FOwnsStop;
    std::optional<orvex::stop_callback<TRaise>> FCallback;
  };
  // close_port is stopping the port (waits on the worker thread give up).
  bool Closing() const { return FClosing.load(); }

  // A write or read error (device unplugged, ...) stopped the port: no more
  // bytes are written until it has been closed and opened again.
  bool DeviceFailed() const { return FDeviceFailed.load(); }
  // The device stopped taking data for the stall time-out (a device failure).
  bool Stalled() const { return FStalled.load(); }

  // The line's pacing. A change closes an open port; the next activity
  // opens it with the new line settings. On the owner thread.
  void SetLineOptions(const SerialLineOptions& options);
  const SerialLineOptions& LineOptions() const { return FLine; }
  std::string DeviceError() const;

  // --- properties -----------------------------------------------------------
  bool AutoClose() const { return FAutoClose.load(); }
  void SetAutoClose(bool v) { FAutoClose.store(v); }
  std::int32_t baud() const { return Fbaud; }
  // Stores the speed and closes the port; the next activity reopens it.
  void Setbaud(std::int32_t Value);
  bool Binary() const { return Fbinary; }
  void SetBinary(bool v) { Fbinary = v; }
  bool CharLog() const { return FCharLog.load(); }
  void SetCharLog(bool v) { FCharLog.store(v); }
  TCharQueue& Input() { return *FCommInput; }
  TCursorPoint Cursor() const { return FTerminalScreen.Cursor(); }
  std::int32_t databits() const { return FDatabits; }
  const std::string& DeviceName() const { return FDevicename; }
  void SetDeviceName(const std::string& v) { FDevicename = v; }
  bool echo() const { return Fecho; }
  void Setecho(bool v) { Fecho = v; }
  std::int32_t ErrorCount() const { return FErrorCount.load(); }
  void SetErrorCount(std::int32_t v) { FErrorCount.store(v); }
  bool ErrorOccurred() const { return FErrorOccurred.load(); }
  void SetErrorOccurred(bool v) { FErrorOccurred.store(v); }
  TExitLoopReason ExitLoopReason() const { return FExitloopReason; }
  void SetExitLoopReason(TExitLoopReason v) { FExitloopReason = v; }
  // Whether the line is open, and its tty descriptor (-1 without one).
  bool LineOpen() const { return lineOpen_.load(); }
  int Handle() const;
  TIdleTimer& IdleTimer() { return FIdleTimer; }
  bool log() const { return Flog; }
  void Setlog(bool v) { Flog = v; }
  std::int32_t MaxLines() const { return FTerminalScreen.MaxLines(); }
  void SetMaxLines(std::int32_t v) { FTerminalScreen.SetMaxLines(v); }
  std::vector<std::string>* Memo() const { return FTerminalScreen.Memo(); }
  std::mutex* MemoLock() const { return FTerminalScreen.MemoLock(); }
  // Installs the display lines and their lock (both owned by the window).
  void SetMemo(std::vector<std::string>* memo, std::mutex* memoLock) {
    FTerminalScreen.SetMemo(memo, memoLock);
  }
  bool mmc() const { return FMMC; }
  void Setmmc(bool v) { FMMC = v; }
  std::int32_t Modified() const { return FTerminalScreen.Modified(); }
  void SetModified(std::int32_t v) { FTerminalScreen.SetModified(v); }
  // Trace lines of reads (and of writes) waiting to be logged.
  std::vector<std::string> Msg() const;
  std::vector<std::string> WriteMsg() const;
  bool NoClear() const { return FNoClear; }
  void SetNoClear(bool v) { FNoClear = v; }
  // Installs the filter of the input queue.
  void SetOnPutByte(TOnPutByte filter) { FCommInput->SetOnPutByte(std::move(filter)); }
  const TOnLogMessage& OnLogMessage() const { return FOnLogMessage; }
  void SetOnLogMessage(TOnLogMessage handler);
  bool OpenOk() const { return FOpenOK.load(); }
  TParity parity() const { return FParity; }
  const std::string& port() const { return Fport; }
  // Renames the port; only while it is closed.
  void Setport(const std::string& v);
  std::chrono::milliseconds ReadTimeout() const { return FReadTimeout; }
  std::int32_t RetryCount() const { return FRetryCount; }
  void SetRetryCount(std::int32_t v) { FRetryCount = v; }
  TStopBits StopBits() const { return FStopBits; }
  bool Terminal() const { return FTerminal.load(); }
  void SetTerminal(bool v) { FTerminal.store(v); }
  THandshake Handshake() const { return FHandshake; }

  // Text of the last open failure.
  std::string OpenError() const;

 protected:
  // Releases a pass lock (FSleeping) taken by atomic exchange when the pass
  // ends, however it ends.
  struct TPassLockRelease {
    std::atomic<int>& flag;
    ~TPassLockRelease() { flag.store(0); }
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
  bool HasLogEvent() const { return FHasLogEvent.load(); }
  // Idle period and read time-out in milliseconds.
  std::int64_t ReadTimeoutMs() const { return FReadTimeout.count(); }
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
  std::atomic<bool> FAutoClose{true};
  std::atomic<std::int64_t> FBytesWritten{0};  // bytes the lines closed so far accepted
  std::int32_t Fbaud;
  bool Fbinary = false;
  std::int32_t FBufferSize;
  std::string FDevicename;
  std::int32_t FDatabits;
  bool Fecho = false;
  std::atomic<bool> FErrorOccurred{false};
  std::atomic<std::int32_t> FErrorCount{0};
  TExitLoopReason FExitloopReason = ELTimeout;
  THandshake FHandshake;
  bool Flog = false;
  bool FMMC;
  bool FNoClear = false;
  std::atomic<bool> FOpenOK{true};
  TParity FParity;
  std::string Fport;
  std::int32_t FRetryCount = 3;
  TStopBits FStopBits;
  std::atomic<bool> FCharLog{false};
  std::unique_ptr<TCommThread> FCommThread;
  std::unique_ptr<TCharQueue> FCommInput;
  // The open line: set and reset by the owner while the worker is stopped.
  std::unique_ptr<ByteTransport> line_;
  std::atomic<bool> lineOpen_{false};
  const LineOpener openLine_;
  // Stops a write or drain in progress: requested by a stop of the running
  // call and by closing; made afresh with every open.
  mutable std::mutex haltLock_;
  orvex::stop_source halt_;
  TIdleTimer FIdleTimer;
  TOnLogMessage FOnLogMessage;
  std::string Frmsg;  // read buffer, 1000 bytes
  std::chrono::milliseconds FReadTimeout{0};
  std::atomic<int> FSleeping{0};
  std::atomic<bool> FTerminal{false};
  // A chunk has been written and its pause has not passed yet.
  std::atomic<bool> FTxFull{false};
  std::atomic<const std::atomic<bool>*> portpresent{nullptr};

  TSerialTerminal FTerminalScreen;

  // close_port is stopping the port: a read error then is not a failure.
  std::atomic<bool> FClosing{false};
  std::atomic<bool> FDeviceFailed{false};
  std::atomic<bool> FStalled{false};
  SerialLineOptions FLine;

 private:
  void Init(std::int32_t BufferSize);
  // One round of the reader thread: what arrived goes to the input queue and
  // on to the terminal; an expired idle timer is left for the owner. False
  // when the reader must end.
  bool ReaderRound(const TCommThread& reader);
  // Writes bytes of a send, marking the line failed when it refuses. The
  // first bytes of a chunk say its size (for the trace), the others 0.
  void WriteChunk(std::string_view bytes, std::size_t chunkSize);
  // The pause after a written chunk, ending early on a stop or a failure.
  void ChunkPause();
  orvex::stop_token HaltToken() const;
  void Halt();
  // Leaves the idle handler for the owner thread when the timer has run out.
  void PostIdleTimerTick();

  std::atomic<bool> FNullPort{false};
  std::atomic<bool> FHasLogEvent{false};
  mutable std::mutex FMsgLock;  // guards FMsg, FWriteMsg, FDeviceError and openError_
  std::vector<std::string> FMsg;
  std::vector<std::string> FWriteMsg;
  std::string FDeviceError;
  std::string openError_;

  std::atomic<std::thread::id> FOwner;
  std::atomic<bool> FCancel{false};
  std::mutex FTaskLock;  // guards FTasks
  std::vector<std::function<void()>> FTasks;
  std::chrono::steady_clock::time_point FLastTasks{};
};

// The message for clearing the display with no port open.
inline constexpr const char* kNoSerialPortToClearMessage = "Must open serial port to clear log";
// Clears the display of port; false with no port (the caller shows
// kNoSerialPortToClearMessage).
bool ClearSerialLog(TSerial* port);
