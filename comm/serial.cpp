/*
 * A serial port engine that joins a device descriptor, an input and an output byte queue, and a
 * comm thread started when the port opens and stopped when it closes. Read passes move device
 * bytes into the input queue. Write passes send the output queue to the device in chunks of up to
 * 4000 bytes. An idle timer opens the device on demand from the owner thread and, with auto-close
 * on, closes it once nothing is queued or in flight. Device failures are recorded once and logged,
 * and trace lines gather under FMsgLock until posted to the log. Work posted from other threads,
 * such as idle ticks, runs on the owner thread through RunPendingTasks, and TStopScope ties one
 * call's stop token to the port.
 */
#include "comm/serial.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "settings/log.h"
#include "comm/comm_thread.h"
#include "comm/serial_device.h"
#include "comm/stash.h"
#include "geometry/utils.h"
#include "settings/stop_token.h"

namespace {
constexpr std::int32_t kReadBufferSize = 1000;
constexpr std::int32_t kChunkSize = 4000;
constexpr auto kEventInterval = std::chrono::milliseconds(100);
}  // namespace

TSerial::TSerial(const std::string& port, std::int32_t baud, TParity Parity, std::int32_t Databits,
                 TStopBits StopBits, std::int32_t BufferSize, THandshake Handshake, bool ismmc,
                 const std::string& devicename)
    : TSerial(TDeferOpen{}, port, baud, Parity, Databits, StopBits, BufferSize, Handshake, ismmc, devicename) {
  // The delegating constructor leaves the port unopened; setting the read time-out here then
  // restarts the idle timer, which is what may open the device.
  SetReadTimeout(std::chrono::seconds(5));
}

TSerial::TSerial(TDeferOpen, const std::string& port, std::int32_t baud, TParity Parity, std::int32_t Databits,
                 TStopBits StopBits, std::int32_t BufferSize, THandshake Handshake, bool ismmc,
                 const std::string& devicename)
    : Fbaud(baud),
      FBufferSize(BufferSize),
      FDevicename(devicename),
      FDatabits(Databits),
      FHandshake(Handshake),
      FMMC(ismmc),
      FParity(Parity),
      Fport(port),
      FStopBits(StopBits),
      FOwner(std::this_thread::get_id()) {
  Init(BufferSize);
}

void TSerial::Init(std::int32_t BufferSize) {
  // Init fixes the null-port flag from the name, filters per-byte output records out of the stash,
  // and sizes the 1000-byte read buffer and 4000-byte write chunk.
  FNullPort.store(IsNullPortName(Fport));
  TheStash().SetFilter(kAllStashKinds & ~StashBit(STPutByteOutput));
  FCommInput = std::make_unique<TCharQueue>(true, BufferSize, this);
  FCommOutput = std::make_unique<TCharQueue>(false, BufferSize, this);
  Frmsg.assign(kReadBufferSize, '\0');
  Ftmsg.assign(kChunkSize, '\0');
}

TSerial::~TSerial() {
  FIdleTimer.Stop();
  TSerial::close_port();
}

// --- opening and closing -----------------------------------------------------

void TSerial::open_port() {
  stash(STOpenPort, 0, "opening");
  // Setting FOpenOK before the early return makes a null port or an already open descriptor count
  // as open.
  FOpenOK.store(true);
  if (portnone() || FHandle.load() != -1) return;
  const std::string shown = FDevicename.empty() ? Fport : FDevicename;
  int error = 0;
  const int fd = OpenSerialDevice(Fport, Fbaud, error, FLine.flowControl);
  if (fd < 0) {
    FOpenOK.store(false);
    FErrorOccurred.store(true);
    ++FErrorCount;
    const std::string why = "Unable to open port " + Fport + " : " + SystemErrorText(error) + " pname=" + shown;
    {
      std::lock_guard<std::mutex> lock(FMsgLock);
      // The reason is stored under FMsgLock because OpenError may read it from another thread.
      openError_ = why;
    }
    logout().AddToLog(why, true, true);
    return;
  }
  // The descriptor is published and the stall and failure flags cleared before the comm thread
  // starts, so the thread never sees a stale state.
  FHandle.store(fd);
  FDeviceFailed.store(false);
  FStalled.store(false);
  FOpenOK.store(true);
  logout().AddToLog("port " + Fport + " pname " + shown + " opened", true, true);
  StartCommThread();
  SetTimeout();
  stash(STOpenPort, 0, "opened");
}

void TSerial::close_port() {
  stash(STClosePort, 0, "closing");
  FIdleTimer.Stop();
  // FClosing is raised before the thread stops, so a read error during shutdown is not taken as a
  // device failure, and a chunk write in progress gives up.
  FClosing.store(true);
  StopCommThread();
  // exchange takes the descriptor exactly once, so a second close, such as the destructor after an
  // idle close, leaves it alone.
  const int fd = FHandle.exchange(-1);
  if (fd >= 0) {
    // Let the line drain, unless the send was stopped or the device failed:
    // then what the driver still holds is thrown away, so that the cutter
    // never gets the tail of a broken job and closing does not wait for it.
    TDrain drained = TDrain::DR_Stopped;
    if (!FDeviceFailed.load() && !StopRequested())
      drained = DrainDeviceOutput(fd, ReadTimeoutMs(), [this] { return !StopRequested(); });
    if (drained != TDrain::DR_Drained) DiscardDeviceOutput(fd);
    ::close(fd);
  }
  FClosing.store(false);
  FCommInput->setsize(FCommInput->Size());
  FCommOutput->setsize(FCommOutput->Size());
  FOpenOK.store(false);
  stash(STClosePort, 0, "closed");
}

void TSerial::StartCommThread() {
  if (!FCommThread) FCommThread = std::make_unique<TCommThread>(this);
  if (!FCommThread->Started()) FCommThread->Start();
}

void TSerial::StopCommThread() {
  if (!FCommThread) return;
  // The worker is joined before the descriptor is closed, so it never uses a closed descriptor.
  FCommThread->Terminate();
  FCommThread->WaitFor();
  FCommThread.reset();
}

// --- read and write passes -----------------------------------------------------

bool TSerial::read_comm() {
  if (PortAbsent() || portnone()) return false;
  // FSleeping is a spin gate: exchange returns 1 while another read pass holds it. Waiting ends
  // early on a stop or when the port is absent, and the release object below gives the gate back
  // on every return.
  while (FSleeping.exchange(1) == 1) {
    if (StopRequested() || PortAbsent()) return false;
    std::this_thread::yield();
  }
  TPassLockRelease release{FSleeping};

  const int fd = FHandle.load();
  if (fd < 0 || FDeviceFailed.load()) return false;
  stash(STReadStart, kReadBufferSize, "");
  // A negative result marks the device failed only for a permanent error outside closing; other
  // errors and a zero read just report that no data came. The function returns true only when
  // bytes arrived.
  const ssize_t n = ::read(fd, Frmsg.data(), Frmsg.size());
  if (n < 0) {
    const int error = errno;
    if (IsPermanentDeviceError(error) && !FClosing.load())
      MarkDeviceFailed("Error reading from serial port " + Fport + " : " + SystemErrorText(error));
    return false;
  }
  QueueReceived(Frmsg.data(), static_cast<std::size_t>(n));
  return n > 0;
}

void TSerial::QueueReceived(const char* data, std::size_t count) {
  // The log flags are read once per batch; the character log wins over the terminal log.
  const bool charLog = FCharLog.load() && HasLogEvent();
  const bool terminalLog = FTerminal.load();
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    FCommInput->put_byte(byte);
    if (charLog)
      AddMsg("<" + ByteToString(byte) + "!");
    else if (terminalLog)
      logout().AddToLog(ByteToString(byte), false, false);
  }
  PostLogLines();
}

bool TSerial::write_comm() {
  // A null or absent port reports true without touching the queue.
  if (portnone() || PortAbsent()) return true;
  // Unlike a read pass, a second write pass does not wait: it returns false at once while another
  // holds FWriteBusy.
  if (FWriteBusy.exchange(1) == 1) return false;
  TPassLockRelease release{FWriteBusy};

  if (FCommOutput->empty() || FHandle.load() < 0 || FDeviceFailed.load()) return false;
  std::int32_t count = 0;
  try {
    count = FCommOutput->GetAll(Ftmsg);
    if (count > 0) {
      // Restarting the idle timer keeps an auto-close from firing while this chunk is going out.
      restartIdleTimer();
      if (StashWanted(STWriteStart)) stash(STWriteStart, count, Ftmsg.substr(0, static_cast<std::size_t>(count)));
      // IdleTimerTimer postpones closing while FTxFull is set.
      FTxFull.store(true);
      int lastResult = 0;
      int error = 0;
      // A false return with error 0 means the write gave up, on stop, closing or a changed
      // descriptor, so no failure is recorded. ETIMEDOUT is the stall time-out of the line
      // options.
      if (!WriteChunk(Ftmsg.data(), count, lastResult, error) && error != 0) {
        if (error == ETIMEDOUT) {
          FStalled.store(true);
          MarkDeviceFailed("Serial port " + Fport + " took no data for " +
                           std::to_string(FLine.stallTimeout.count()) + " ms");
        } else {
          MarkDeviceFailed("Error writing to serial port " + Fport + " : " + SystemErrorText(error));
        }
      }
      stash(STWriteComplete, lastResult, "");
      if (FCharLog.load() && HasLogEvent()) AddWriteMsg("> " + std::to_string(count) + " sent");
    }
    PostLogLines();
  } catch (const std::exception&) {
    ReportWorkerException("TSerial.write_comm", std::runtime_error("Error writing to serial port"));
  }
  return count > 0;
}

// Writes one chunk, waiting while the driver's buffer is full. Gives up on
// cancel, exit, absence, when the port is being closed or its descriptor
// changed under it (closed during an event pump); error is set only when the
// device refused for good.
bool TSerial::WriteChunk(const char* data, std::int32_t count, int& lastResult, int& error) {
  const int fd = FHandle.load();
  TChunkWriteHooks hooks;
  hooks.keepGoing = [this, fd] {
    // The descriptor is captured when the chunk starts; if the handle changes, for instance by a
    // close and reopen during the task pump, the write stops instead of going to the new device.
    return !StopRequested() && !PortAbsent() && !FClosing.load() && FHandle.load() == fd;
  };
  hooks.onBufferFull = [this](int err) {
    stash(STWriteComplete, err, " write error");
    // While the driver's buffer is full, owner-thread tasks still run, at most every 100 ms.
    RunPendingTasksIfDue();
  };
  hooks.stallMs = FLine.stallTimeout.count();
  // FBytesWritten counts what the driver accepted, which is what BytesOnTheLine starts from.
  hooks.onWritten = [this](std::int64_t n) { FBytesWritten.fetch_add(n); };
  return WriteChunkToDevice(fd, data, count, hooks, lastResult, error) == TChunkWrite::CW_Written;
}

void TSerial::MarkDeviceFailed(const std::string& text) {
  FErrorOccurred.store(true);
  // FErrorOccurred is set on every call, but only the first failure is counted, stored and logged.
  if (FDeviceFailed.exchange(true)) return;
  ++FErrorCount;
  {
    std::lock_guard<std::mutex> lock(FMsgLock);
    FDeviceError = text;
  }
  logout().AddToLog(text, true, true);
}

std::string TSerial::OpenError() const {
  std::lock_guard<std::mutex> lock(FMsgLock);
  return openError_;
}

std::string TSerial::DeviceError() const {
  std::lock_guard<std::mutex> lock(FMsgLock);
  return FDeviceError;
}

// --- trace lines for the log -------------------------------------------------

void TSerial::AddMsg(const std::string& line) {
  std::lock_guard<std::mutex> lock(FMsgLock);
  FMsg.push_back(line);
}

void TSerial::AddWriteMsg(const std::string& line) {
  std::lock_guard<std::mutex> lock(FMsgLock);
  FWriteMsg.push_back(line);
}

std::vector<std::string> TSerial::Msg() const {
  std::lock_guard<std::mutex> lock(FMsgLock);
  return FMsg;
}

std::vector<std::string> TSerial::WriteMsg() const {
  std::lock_guard<std::mutex> lock(FMsgLock);
  return FWriteMsg;
}

void TSerial::PostLogLines() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(FMsgLock);
    // Read-side lines go before write-side lines, and the log is written after the lock is
    // released.
    if (FMsg.empty() && FWriteMsg.empty()) return;
    lines.swap(FMsg);
    lines.insert(lines.end(), FWriteMsg.begin(), FWriteMsg.end());
    FWriteMsg.clear();
  }
  // The log is locked and may be written from any thread.
  logout().AddToLog("mainform.logmessage", true, true);
  for (const std::string& line : lines) logout().AddToLog(line, true, true);
}

void TSerial::SetOnLogMessage(TOnLogMessage handler) {
  FOnLogMessage = std::move(handler);
  // The handler's presence is mirrored in an atomic flag so that other threads can test it without
  // touching the handler.
  FHasLogEvent.store(static_cast<bool>(FOnLogMessage));
}

bool TSerial::RaiseLogMessage(const std::string& msg, bool adddate) {
  if (!FOnLogMessage) return false;
  FOnLogMessage(msg, adddate);
  return true;
}

// --- idle timer and time-outs --------------------------------------------------

void TSerial::SetReadTimeout(std::chrono::milliseconds timeout) {
  // A negative time-out is clamped to 0. The timer interval is updated even when the port is
  // absent, but then nothing is restarted.
  FReadTimeout = timeout.count() > 0 ? timeout : std::chrono::milliseconds(0);
  FIdleTimer.SetInterval(ReadTimeoutMs());
  if (PortAbsent()) {
    FErrorOccurred.store(true);
    return;
  }
  restartIdleTimer();
  SetTimeout();
}

void TSerial::restartIdleTimer() {
  if (PortAbsent()) {
    FErrorOccurred.store(true);
    return;
  }
  FIdleTimer.Stop();
  // Only the owner thread opens the device here; a call from another thread just restarts the
  // timer.
  if (FHandle.load() == -1 && OnOwnerThread()) open_port();
  FIdleTimer.Start();
}

void TSerial::IdleTimerTimer() {
  FIdleTimer.Stop();
  // Closing waits while output is queued or a chunk is in flight; the device reopens on the next
  // restart of the timer.
  if (!FCommOutput->empty() || FTxFull.load()) {
    FIdleTimer.Start();  // try again later
    return;
  }
  if (FAutoClose.load()) close_port();
}

void TSerial::PostIdleTimerTick() {
  std::lock_guard<std::mutex> lock(FTaskLock);
  // The tick is queued instead of run, so an idle close happens on the owner thread. A tick whose
  // timer was restarted in the meantime does nothing.
  FTasks.push_back([this] {
    if (FIdleTimer.RunOut()) IdleTimerTimer();  // unless restarted meanwhile
  });
}

void TSerial::Poll() { RunPendingTasks(); }

void TSerial::Setbaud(std::int32_t Value) {
  Fbaud = Value;
  // Closing makes the next open use the new baud rate.
  close_port();
}

void TSerial::SetLineOptions(const SerialLineOptions& options) {
  // Unchanged options return early so that an open port is not closed for nothing.
  if (options == FLine) return;
  // The worker reads the options in its write passes: it stops with the
  // port, and the next activity opens the device with the new line settings.
  if (FHandle.load() != -1) close_port();
  FLine = options;
}

std::int64_t TSerial::ChunkPauseMs() const {
  // With flow control the cutter paces the line, so there is no pause. Otherwise the explicit
  // chunk pause applies, or else the read time-out: with neither flow control nor chunkPause and a
  // 3000 ms time-out, each chunk waits 3000 ms.
  if (FLine.flowControl != TSerialFlowControl::SF_None) return 0;
  return FLine.chunkPause ? FLine.chunkPause->count() : ReadTimeoutMs();
}

std::int64_t TSerial::BytesOnTheLine() const {
  const int fd = FHandle.load();
  // Bytes accepted minus what the driver still holds: 8000 written with 1200 pending gives 6800.
  return FBytesWritten.load() - (fd >= 0 ? PendingDeviceOutput(fd) : 0);
}

bool TSerial::DrainLine() {
  const int fd = FHandle.load();
  if (fd < 0 || portnone()) return true;
  const TDrain drained = DrainDeviceOutput(fd, FLine.stallTimeout.count(), [this] {
    RunPendingTasksIfDue();
    return !StopRequested() && !PortAbsent();
  });
  // Only a stall counts as failure; a stop or an absent port still returns true.
  if (drained != TDrain::DR_Stalled) return true;
  FStalled.store(true);
  MarkDeviceFailed("Serial port " + Fport + " took no data for " + std::to_string(FLine.stallTimeout.count()) +
                   " ms");
  return false;
}

void TSerial::Setport(const std::string& v) {
  Fport = v;
  // Only the name and the null flag change; an open descriptor stays open.
  FNullPort.store(IsNullPortName(v));
}

// --- the owner's tasks and stops ----------------------------------------------

void TSerial::RunPendingTasks() {
  // FLastTasks is stamped for the throttle in RunPendingTasksIfDue. Tasks are swapped out under
  // the lock and run without it, so a task can post more work for the next run.
  if (!OnOwnerThread()) return;
  FLastTasks = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(FTaskLock);
    tasks.swap(FTasks);
  }
  for (const std::function<void()>& task : tasks) task();
}

void TSerial::RunPendingTasksIfDue() {
  if (!OnOwnerThread()) return;
  if (std::chrono::steady_clock::now() - FLastTasks < kEventInterval) return;
  RunPendingTasks();
}

void TSerial::PauseFor(std::chrono::milliseconds duration, std::chrono::milliseconds step) {
  const auto until = std::chrono::steady_clock::now() + duration;
  // The pause runs tasks after each sleep and may overshoot by up to one step; a stop ends it
  // early.
  while (std::chrono::steady_clock::now() < until && !StopRequested()) {
    std::this_thread::sleep_for(step);
    RunPendingTasks();
  }
}

TSerial::TStopScope::TStopScope(TSerial& port, const orvex::stop_token& stop)
    : FPort(port), FOwnsStop(stop.stop_possible()) {
  FPort.FOwner.store(std::this_thread::get_id());
  if (!FOwnsStop) return;
  FPort.FCancel.store(false);  // an earlier call's stop does not carry over
  FCallback.emplace(stop, TRaise{&FPort});
}

TSerial::TStopScope::~TStopScope() {
  if (!FOwnsStop) return;
  // The callback is removed before FCancel is cleared, so the next call starts without a cancel.
  FCallback.reset();
  FPort.FCancel.store(false);
}

// --- small helpers ------------------------------------------------------------

std::string TSerial::ByteToString(std::uint8_t c) {
  // Printable ASCII, CR and LF are shown as themselves; any other byte becomes "#" plus its
  // decimal value, so byte 7 gives "#7".
  if ((c >= 32 && c <= 126) || c == 13 || c == 10) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

bool ClearSerialLog(TSerial* port) {
  // A null port gives false and clears nothing.
  if (!port) return false;
  port->ClearLog();
  return true;
}
