#include "comm/serial/serial.h"

#include <stdexcept>

#include "comm/serial/comm_thread.h"
#include "comm/stash.h"
#include "comm/transport/tty_transport.h"
#include "geometry/utils.h"
#include "settings/log.h"
#include "settings/stop_token.h"

namespace {
constexpr std::int32_t kReadBufferSize = 1000;
constexpr auto kEventInterval = std::chrono::milliseconds(100);
}  // namespace

ResultWith<std::unique_ptr<ByteTransport>> OpenDeviceLine(const std::string& path, std::int32_t baud,
                                                          TSerialFlowControl flow) {
  return OpenTtyLine(path, baud, flow);
}

TSerial::TSerial(const std::string& port, std::int32_t baud, TParity Parity, std::int32_t Databits,
                 TStopBits StopBits, std::int32_t BufferSize, THandshake Handshake, bool ismmc,
                 const std::string& devicename, LineOpener openLine)
    : Fbaud(baud),
      FBufferSize(BufferSize),
      FDevicename(devicename),
      FDatabits(Databits),
      FHandshake(Handshake),
      FMMC(ismmc),
      FParity(Parity),
      Fport(port),
      FStopBits(StopBits),
      openLine_(std::move(openLine)),
      FOwner(std::this_thread::get_id()) {
  Init(BufferSize);
  SetReadTimeout(std::chrono::seconds(5));
}

void TSerial::Init(std::int32_t BufferSize) {
  FNullPort.store(PortKindOf(Fport) == PK_Null);
  TheStash().SetFilter(kAllStashKinds & ~StashBit(STPutByteOutput));
  FCommInput = std::make_unique<TCharQueue>(
      true, BufferSize,
      TCharQueueLink{.dropsEverything = [this] { return portnone(); },
                     .absent = [this] { return PortAbsent(); },
                     .stopped = [this] { return StopRequested() || PortAbsent() || Closing(); },
                     .whileFull = [this] { RunPendingTasks(); }});
  Frmsg.reserve(kReadBufferSize);
}

TSerial::~TSerial() {
  FIdleTimer.Stop();
  close_port();
}

// --- opening and closing -----------------------------------------------------

void TSerial::open_port() {
  stash(STOpenPort, 0, "opening");
  FOpenOK.store(true);
  if (portnone() || lineOpen_.load()) return;
  const std::string shown = FDevicename.empty() ? Fport : FDevicename;
  auto opened = openLine_(Fport, Fbaud, FLine.flowControl);
  if (!opened.IsOk()) {
    FOpenOK.store(false);
    FErrorOccurred.store(true);
    ++FErrorCount;
    const std::string why =
        "Unable to open port " + Fport + " : " + opened.result.message + " pname=" + shown;
    {
      std::lock_guard<std::mutex> lock(FMsgLock);
      openError_ = why;
    }
    logout().AddToLog(why, true, true);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(haltLock_);
    halt_ = orvex::stop_source();
  }
  line_ = std::move(*opened.value);
  lineOpen_.store(true);
  FDeviceFailed.store(false);
  FStalled.store(false);
  FOpenOK.store(true);
  logout().AddToLog("port " + Fport + " pname " + shown + " opened", true, true);
  StartCommThread();
  stash(STOpenPort, 0, "opened");
}

void TSerial::close_port() {
  stash(STClosePort, 0, "closing");
  FIdleTimer.Stop();
  FClosing.store(true);
  StopCommThread();
  if (lineOpen_.exchange(false)) {
    // Let the line drain, unless the send was stopped or the device failed:
    // then what the driver still holds is thrown away, so that the cutter
    // never gets the tail of a broken job and closing does not wait for it.
    bool drained = false;
    if (!FDeviceFailed.load() && !StopRequested()) drained = line_->Drain(FReadTimeout, HaltToken()).IsOk();
    if (!drained) line_->DiscardUnsent();
    line_->Close();
    FBytesWritten.fetch_add(line_->BytesWritten());
  }
  line_.reset();
  FClosing.store(false);
  FCommInput->setsize(FCommInput->Size());
  FOpenOK.store(false);
  stash(STClosePort, 0, "closed");
}

int TSerial::Handle() const {
  const auto* tty = dynamic_cast<const TtyTransport*>(line_.get());
  return lineOpen_.load() && tty ? tty->Descriptor() : -1;
}

orvex::stop_token TSerial::HaltToken() const {
  std::lock_guard<std::mutex> lock(haltLock_);
  return halt_.get_token();
}

void TSerial::Halt() {
  std::lock_guard<std::mutex> lock(haltLock_);
  halt_.request_stop();
}

void TSerial::StartCommThread() {
  if (!FCommThread)
    FCommThread = std::make_unique<TCommThread>(
        [this] { FTerminalScreen.ResetParams(); }, [this] { return PortAbsent(); },
        [this](const TCommThread& reader) { return ReaderRound(reader); });
  if (!FCommThread->Started()) FCommThread->Start();
}

void TSerial::StopCommThread() {
  if (!FCommThread) return;
  FCommThread->Terminate();
  FCommThread->WaitFor();
  FCommThread.reset();
}

// --- read and write passes -----------------------------------------------------

bool TSerial::ReaderRound(const TCommThread& reader) {
  if (portnone() || !LineOpen()) return true;
  auto stopped = [&] { return StopRequested() || PortAbsent(); };

  // Everything that arrived goes to the input queue.
  while (!stopped() && read_comm()) {
  }

  if (FTerminal.load() && Memo() && MemoLock() && !FCommInput->empty()) {
    restartIdleTimer();
    for (;;) {
      if (reader.Terminated() || PortAbsent()) return false;
      if (!FTerminal.load()) break;
      const int ch = FCommInput->get_byte();
      if (ch < 0) break;
      doterminal(ch);
    }
  }

  if (FIdleTimer.TakeExpiry()) PostIdleTimerTick();
  return true;
}

bool TSerial::read_comm() {
  if (PortAbsent() || portnone()) return false;
  while (FSleeping.exchange(1) == 1) {
    if (StopRequested() || PortAbsent()) return false;
    std::this_thread::yield();
  }
  TPassLockRelease release{FSleeping};

  if (!lineOpen_.load() || FDeviceFailed.load()) return false;
  stash(STReadStart, kReadBufferSize, "");
  Frmsg.clear();
  const Result read = line_->Read(Frmsg, kReadBufferSize, TransportClock::now());
  if (!read.IsOk()) {
    if (!FClosing.load()) MarkDeviceFailed("Error reading from serial port " + Fport + " : " + read.message);
    return false;
  }
  QueueReceived(Frmsg.data(), Frmsg.size());
  return !Frmsg.empty();
}

void TSerial::QueueReceived(const char* data, std::size_t count) {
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

void TSerial::WriteChunk(std::string_view bytes, std::size_t chunkSize) {
  if (!lineOpen_.load() || FDeviceFailed.load()) return;
  restartIdleTimer();
  if (chunkSize > 0 && StashWanted(STWriteStart))
    stash(STWriteStart, static_cast<std::int32_t>(chunkSize), "");
  FTxFull.store(true);
  const Result written = line_->Write(bytes, Deadline::max(), HaltToken(), FLine.stallTimeout);
  if (!written.IsOk() && !StopRequested() && !FClosing.load()) {
    if (written.detail == kTransportStalled) {
      FStalled.store(true);
      MarkDeviceFailed("Serial port " + Fport + " took no data for " +
                       std::to_string(FLine.stallTimeout.count()) + " ms");
    } else {
      MarkDeviceFailed("Error writing to serial port " + Fport + " : " + written.message);
    }
  }
  stash(STWriteComplete, static_cast<std::int32_t>(line_->BytesWritten()), "");
  if (chunkSize > 0 && FCharLog.load() && HasLogEvent())
    AddWriteMsg("> " + std::to_string(chunkSize) + " sent");
  PostLogLines();
}

void TSerial::MarkDeviceFailed(const std::string& text) {
  FErrorOccurred.store(true);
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
  FHasLogEvent.store(static_cast<bool>(FOnLogMessage));
}

bool TSerial::RaiseLogMessage(const std::string& msg, bool adddate) {
  if (!FOnLogMessage) return false;
  FOnLogMessage(msg, adddate);
  return true;
}

// --- idle timer and time-outs --------------------------------------------------

void TSerial::SetReadTimeout(std::chrono::milliseconds timeout) {
  FReadTimeout = timeout.count() > 0 ? timeout : std::chrono::milliseconds(0);
  FIdleTimer.SetInterval(ReadTimeoutMs());
  if (PortAbsent()) {
    FErrorOccurred.store(true);
    return;
  }
  restartIdleTimer();
}

void TSerial::restartIdleTimer() {
  if (PortAbsent()) {
    FErrorOccurred.store(true);
    return;
  }
  FIdleTimer.Stop();
  if (!lineOpen_.load() && OnOwnerThread()) open_port();
  FIdleTimer.Start();
}

void TSerial::IdleTimerTimer() {
  FIdleTimer.Stop();
  if (FTxFull.load()) {
    FIdleTimer.Start();  // try again later
    return;
  }
  if (FAutoClose.load()) close_port();
}

void TSerial::PostIdleTimerTick() {
  std::lock_guard<std::mutex> lock(FTaskLock);
  FTasks.push_back([this] {
    if (FIdleTimer.RunOut()) IdleTimerTimer();  // unless restarted meanwhile
  });
}

void TSerial::Poll() {
  RunPendingTasks();
}

void TSerial::Setbaud(std::int32_t Value) {
  Fbaud = Value;
  close_port();
}

void TSerial::SetLineOptions(const SerialLineOptions& options) {
  if (options == FLine) return;
  // The worker reads the options in its write passes: it stops with the
  // port, and the next activity opens the device with the new line settings.
  if (lineOpen_.load()) close_port();
  FLine = options;
}

std::int64_t TSerial::ChunkPauseMs() const {
  if (FLine.flowControl != TSerialFlowControl::SF_None) return 0;
  return FLine.chunkPause ? FLine.chunkPause->count() : ReadTimeoutMs();
}

std::int64_t TSerial::BytesAccepted() const {
  return FBytesWritten.load() + (lineOpen_.load() ? line_->BytesWritten() : 0);
}

std::int64_t TSerial::BytesOnTheLine() const {
  return BytesAccepted() - (lineOpen_.load() ? line_->Unsent() : 0);
}

bool TSerial::DrainLine() {
  if (!lineOpen_.load() || portnone()) return true;
  const Result drained = line_->Drain(FLine.stallTimeout, HaltToken());
  if (drained.detail != kTransportStalled) return true;
  FStalled.store(true);
  MarkDeviceFailed("Serial port " + Fport + " took no data for " +
                   std::to_string(FLine.stallTimeout.count()) + " ms");
  return false;
}

void TSerial::Setport(const std::string& v) {
  Fport = v;
  FNullPort.store(PortKindOf(v) == PK_Null);
}

// --- the owner's tasks and stops ----------------------------------------------

void TSerial::RunPendingTasks() {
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
  FCallback.reset();
  FPort.FCancel.store(false);
}

// --- small helpers ------------------------------------------------------------

std::string TSerial::ByteToString(std::uint8_t c) {
  if ((c >= 32 && c <= 126) || c == 13 || c == 10) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

bool ClearSerialLog(TSerial* port) {
  if (!port) return false;
  port->ClearLog();
  return true;
}
