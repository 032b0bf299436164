/*
 * OpenPort gets a transport from the opener and starts the reader thread; ClosePort joins that
 * thread before it drains and closes the transport, so line_ changes only while no reader uses it.
 * Each reader round pulls bytes through ReadComm into the input queue and feeds the terminal. Work
 * only the owner may do is queued in tasks_, which RunPendingTasks, Poll and PauseFor run.
 * StopScope ties a call's stop token to cancel_ and to halt_, and halt_ cuts a running write or
 * drain short.
 */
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
                                                          SerialFlowControl flow) {
  return OpenTtyLine(path, baud, flow);
}

Serial::Serial(const std::string& port, std::int32_t baud, ParityMode parity, std::int32_t databits,
               StopBitCount stopBits, std::int32_t bufferSize, HandshakeMode handshake, bool ismmc,
               const std::string& devicename, LineOpener openLine)
    : baud_(baud),
      bufferSize_(bufferSize),
      devicename_(devicename),
      databits_(databits),
      handshake_(handshake),
      mmc_(ismmc),
      parity_(parity),
      port_(port),
      stopBits_(stopBits),
      openLine_(std::move(openLine)),
      owner_(std::this_thread::get_id()) {
  Init(bufferSize);
  // Setting the time-out restarts the idle timer, which opens the line because the constructing
  // thread is the owner.
  SetReadTimeout(std::chrono::seconds(5));
}

void Serial::Init(std::int32_t bufferSize) {
  nullPort_.store(PortKindOf(port_) == PkNull);
  // Every stash kind is traced except bytes put into output queues.
  TheStash().SetFilter(kAllStashKinds & ~StashBit(STPutByteOutput));
  // The links make a null port drop every byte, and end a full-queue wait on a stop, an absent
  // device or a close. Between wait steps they run the owner's tasks, which happens only when the
  // waiting thread is the owner.
  commInput_ = std::make_unique<CharQueue>(
      true, bufferSize,
      CharQueueLink{.dropsEverything = [this] { return PortNone(); },
                    .absent = [this] { return PortAbsent(); },
                    .stopped = [this] { return StopRequested() || PortAbsent() || Closing(); },
                    .whileFull = [this] { RunPendingTasks(); }});
  rmsg_.reserve(kReadBufferSize);
}

Serial::~Serial() {
  idleTimer_.Stop();
  ClosePort();
}

// --- opening and closing -----------------------------------------------------

void Serial::OpenPort() {
  Stash(STOpenPort, 0, "opening");
  // A null port or an already open line counts as opened.
  openOK_.store(true);
  if (PortNone() || lineOpen_.load()) return;
  const std::string shown = devicename_.empty() ? port_ : devicename_;
  auto opened = openLine_(port_, baud_, lineOptions_.flowControl);
  if (!opened.IsOk()) {
    openOK_.store(false);
    errorOccurred_.store(true);
    ++errorCount_;
    const std::string why =
        "Unable to open port " + port_ + " : " + opened.result.message + " pname=" + shown;
    {
      std::lock_guard<std::mutex> lock(msgLock_);
      openError_ = why;
    }
    Logout().AddToLog(why, true, true);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(haltLock_);
    // A fresh stop source, so a halt requested for the previous line by a stop or a close does not
    // cut writes on this one.
    halt_ = orvex::stop_source();
  }
  line_ = std::move(*opened.value);
  lineOpen_.store(true);
  deviceFailed_.store(false);
  stalled_.store(false);
  openOK_.store(true);
  Logout().AddToLog("port " + port_ + " pname " + shown + " opened", true, true);
  // The reader starts only after line_ and lineOpen_ are set, since its rounds read through line_.
  StartCommThread();
  Stash(STOpenPort, 0, "opened");
}

void Serial::ClosePort() {
  Stash(STClosePort, 0, "closing");
  idleTimer_.Stop();
  closing_.store(true);
  // The reader is joined before line_ is touched. Meanwhile closing_ makes a read error during the
  // close not count as a device failure.
  StopCommThread();
  if (lineOpen_.exchange(false)) {
    // Let the line drain, unless the send was stopped or the device failed:
    // then what the driver still holds is thrown away, so that the cutter
    // never gets the tail of a broken job and closing does not wait for it.
    bool drained = false;
    if (!deviceFailed_.load() && !StopRequested()) drained = line_->Drain(readTimeout_, HaltToken()).IsOk();
    if (!drained) line_->DiscardUnsent();
    line_->Close();
    // What this line accepted is added to bytesWritten_ before line_ goes, so BytesAccepted keeps
    // counting across reopenings.
    bytesWritten_.fetch_add(line_->BytesWritten());
  }
  line_.reset();
  closing_.store(false);
  // Resizing to the same size empties the input queue and wakes any writer waiting for room.
  commInput_->Setsize(commInput_->Size());
  openOK_.store(false);
  Stash(STClosePort, 0, "closed");
}

int Serial::Handle() const {
  const auto* tty = dynamic_cast<const TtyTransport*>(line_.get());
  // Returns -1 when the line is closed or when the transport is not a TtyTransport.
  return lineOpen_.load() && tty ? tty->Descriptor() : -1;
}

orvex::stop_token Serial::HaltToken() const {
  std::lock_guard<std::mutex> lock(haltLock_);
  return halt_.get_token();
}

void Serial::Halt() {
  std::lock_guard<std::mutex> lock(haltLock_);
  halt_.request_stop();
}

void Serial::StartCommThread() {
  if (!commThread_)
    commThread_ = std::make_unique<CommThread>(
        [this] { terminalScreen_.ResetParams(); }, [this] { return PortAbsent(); },
        [this](const CommThread& reader) { return ReaderRound(reader); });
  if (!commThread_->Started()) commThread_->Start();
}

void Serial::StopCommThread() {
  if (!commThread_) return;
  commThread_->Terminate();
  commThread_->WaitFor();
  commThread_.reset();
}

// --- read and write passes -----------------------------------------------------

bool Serial::ReaderRound(const CommThread& reader) {
  // A null or closed port has nothing to read, but the thread keeps running.
  if (PortNone() || !LineOpen()) return true;
  auto stopped = [&] { return StopRequested() || PortAbsent(); };

  // Everything that arrived goes to the input queue.
  while (!stopped() && ReadComm()) {
  }

  // Bytes go to the terminal only when a display and its lock are installed. On this thread the
  // restart only re-arms the timer, because only the owner opens the port.
  if (terminal_.load() && Memo() && MemoLock() && !commInput_->empty()) {
    RestartIdleTimer();
    for (;;) {
      // Termination or absence ends the thread; turning the terminal off or running out of bytes
      // ends only this round.
      if (reader.Terminated() || PortAbsent()) return false;
      if (!terminal_.load()) break;
      const int ch = commInput_->GetByte();
      if (ch < 0) break;
      DoTerminal(ch);
    }
  }

  // TakeExpiry reports each run-out once, so one task is posted per run-out however many rounds
  // see it.
  if (idleTimer_.TakeExpiry()) PostIdleTimerTick();
  return true;
}

bool Serial::ReadComm() {
  if (PortAbsent() || PortNone()) return false;
  // sleeping_ is a pass lock: exchange(1) returning 1 means another pass holds it. The caller
  // yields until the lock is free or a stop or absence ends the wait; PassLockRelease frees it on
  // every return.
  while (sleeping_.exchange(1) == 1) {
    if (StopRequested() || PortAbsent()) return false;
    std::this_thread::yield();
  }
  PassLockRelease release{sleeping_};

  // Checked only after taking the pass lock, so a close or failure that happened while waiting is
  // seen.
  if (!lineOpen_.load() || deviceFailed_.load()) return false;
  Stash(STReadStart, kReadBufferSize, "");
  rmsg_.clear();
  const Result read = line_->Read(rmsg_, kReadBufferSize, TransportClock::now());
  if (!read.IsOk()) {
    if (!closing_.load()) MarkDeviceFailed("Error reading from serial port " + port_ + " : " + read.message);
    return false;
  }
  QueueReceived(rmsg_.data(), rmsg_.size());
  // An empty read returns false, which ends the reader's loop of read passes for this round.
  return !rmsg_.empty();
}

void Serial::QueueReceived(const char* data, std::size_t count) {
  // Decided once per batch, so every byte in it is logged the same way; the character log takes
  // precedence over the terminal trace.
  const bool charLog = charLog_.load() && HasLogEvent();
  const bool terminalLog = terminal_.load();
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    commInput_->PutByte(byte);
    if (charLog)
      AddMsg("<" + ByteToString(byte) + "!");
    else if (terminalLog)
      Logout().AddToLog(ByteToString(byte), false, false);
  }
  PostLogLines();
}

void Serial::WriteChunk(std::string_view bytes, std::size_t chunkSize) {
  if (!lineOpen_.load() || deviceFailed_.load()) return;
  RestartIdleTimer();
  if (chunkSize > 0 && StashWanted(STWriteStart))
    Stash(STWriteStart, static_cast<std::int32_t>(chunkSize), "");
  // While set, IdleTimerTimer restarts the timer instead of closing the port.
  txFull_.store(true);
  const Result written = line_->Write(bytes, Deadline::max(), HaltToken(), lineOptions_.stallTimeout);
  // A failure caused by a stop or by closing is not marked. A stall gets its own text and sets
  // stalled_.
  if (!written.IsOk() && !StopRequested() && !closing_.load()) {
    if (written.detail == kTransportStalled) {
      stalled_.store(true);
      MarkDeviceFailed("Serial port " + port_ + " took no data for " +
                       std::to_string(lineOptions_.stallTimeout.count()) + " ms");
    } else {
      MarkDeviceFailed("Error writing to serial port " + port_ + " : " + written.message);
    }
  }
  Stash(STWriteComplete, static_cast<std::int32_t>(line_->BytesWritten()), "");
  if (chunkSize > 0 && charLog_.load() && HasLogEvent())
    AddWriteMsg("> " + std::to_string(chunkSize) + " sent");
  PostLogLines();
}

void Serial::MarkDeviceFailed(const std::string& text) {
  errorOccurred_.store(true);
  // Only the first failure counts, stores its text and logs it; later ones only set
  // errorOccurred_.
  if (deviceFailed_.exchange(true)) return;
  ++errorCount_;
  {
    std::lock_guard<std::mutex> lock(msgLock_);
    deviceError_ = text;
  }
  Logout().AddToLog(text, true, true);
}

std::string Serial::OpenError() const {
  std::lock_guard<std::mutex> lock(msgLock_);
  return openError_;
}

std::string Serial::DeviceError() const {
  std::lock_guard<std::mutex> lock(msgLock_);
  return deviceError_;
}

// --- trace lines for the log -------------------------------------------------

void Serial::AddMsg(const std::string& line) {
  std::lock_guard<std::mutex> lock(msgLock_);
  msg_.push_back(line);
}

void Serial::AddWriteMsg(const std::string& line) {
  std::lock_guard<std::mutex> lock(msgLock_);
  writeMsg_.push_back(line);
}

std::vector<std::string> Serial::Msg() const {
  std::lock_guard<std::mutex> lock(msgLock_);
  return msg_;
}

std::vector<std::string> Serial::WriteMsg() const {
  std::lock_guard<std::mutex> lock(msgLock_);
  return writeMsg_;
}

void Serial::PostLogLines() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(msgLock_);
    if (msg_.empty() && writeMsg_.empty()) return;
    // Lines are taken under msgLock_ and logged after it is released, read lines first and then
    // write lines.
    lines.swap(msg_);
    lines.insert(lines.end(), writeMsg_.begin(), writeMsg_.end());
    writeMsg_.clear();
  }
  // The log is locked and may be written from any thread.
  Logout().AddToLog("mainform.logmessage", true, true);
  for (const std::string& line : lines) Logout().AddToLog(line, true, true);
}

void Serial::SetOnLogMessage(LogMessageHandler handler) {
  onLogMessage_ = std::move(handler);
  hasLogEvent_.store(static_cast<bool>(onLogMessage_));
}

bool Serial::RaiseLogMessage(const std::string& msg, bool adddate) {
  if (!onLogMessage_) return false;
  onLogMessage_(msg, adddate);
  return true;
}

// --- idle timer and time-outs --------------------------------------------------

void Serial::SetReadTimeout(std::chrono::milliseconds timeout) {
  // A zero or negative time-out becomes 0.
  readTimeout_ = timeout.count() > 0 ? timeout : std::chrono::milliseconds(0);
  idleTimer_.SetInterval(ReadTimeoutMs());
  if (PortAbsent()) {
    errorOccurred_.store(true);
    return;
  }
  RestartIdleTimer();
}

void Serial::RestartIdleTimer() {
  if (PortAbsent()) {
    errorOccurred_.store(true);
    return;
  }
  idleTimer_.Stop();
  // Only the owner opens the port; a restart from another thread re-arms the timer on a closed
  // port without opening it.
  if (!lineOpen_.load() && OnOwnerThread()) OpenPort();
  idleTimer_.Start();
}

void Serial::IdleTimerTimer() {
  idleTimer_.Stop();
  if (txFull_.load()) {
    idleTimer_.Start();  // try again later
    return;
  }
  if (autoClose_.load()) ClosePort();
}

void Serial::PostIdleTimerTick() {
  std::lock_guard<std::mutex> lock(taskLock_);
  tasks_.push_back([this] {
    // RunOut is checked again when the task runs, because a restart between posting and running
    // moves the deadline and must prevent the close.
    if (idleTimer_.RunOut()) IdleTimerTimer();  // unless restarted meanwhile
  });
}

void Serial::Poll() {
  RunPendingTasks();
}

void Serial::Setbaud(std::int32_t value) {
  baud_ = value;
  ClosePort();
}

void Serial::SetLineOptions(const SerialLineOptions& options) {
  // Equal options leave an open port open.
  if (options == lineOptions_) return;
  // The worker reads the options in its write passes: it stops with the
  // port, and the next activity opens the device with the new line settings.
  if (lineOpen_.load()) ClosePort();
  lineOptions_ = options;
}

std::int64_t Serial::ChunkPauseMs() const {
  if (lineOptions_.flowControl != SerialFlowControl::SfNone) return 0;
  // With flow control the device paces the line, so there is no pause. Otherwise the line options'
  // chunkPause is used or, when unset, the read time-out.
  return lineOptions_.chunkPause ? lineOptions_.chunkPause->count() : ReadTimeoutMs();
}

std::int64_t Serial::BytesAccepted() const {
  return bytesWritten_.load() + (lineOpen_.load() ? line_->BytesWritten() : 0);
}

std::int64_t Serial::BytesOnTheLine() const {
  return BytesAccepted() - (lineOpen_.load() ? line_->Unsent() : 0);
}

bool Serial::DrainLine() {
  if (!lineOpen_.load() || PortNone()) return true;
  const Result drained = line_->Drain(lineOptions_.stallTimeout, HaltToken());
  // Only a stall counts as a failure; a halt or any other drain result returns true.
  if (drained.detail != kTransportStalled) return true;
  stalled_.store(true);
  MarkDeviceFailed("Serial port " + port_ + " took no data for " +
                   std::to_string(lineOptions_.stallTimeout.count()) + " ms");
  return false;
}

void Serial::Setport(const std::string& v) {
  port_ = v;
  nullPort_.store(PortKindOf(v) == PkNull);
}

// --- the owner's tasks and stops ----------------------------------------------

void Serial::RunPendingTasks() {
  if (!OnOwnerThread()) return;
  lastTasks_ = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(taskLock_);
    // Tasks are swapped out and run without the lock, so a task may post new ones, which wait for
    // the next run.
    tasks.swap(tasks_);
  }
  for (const std::function<void()>& task : tasks) task();
}

void Serial::RunPendingTasksIfDue() {
  if (!OnOwnerThread()) return;
  // kEventInterval is 100 ms, measured from the last run on the owner thread.
  if (std::chrono::steady_clock::now() - lastTasks_ < kEventInterval) return;
  RunPendingTasks();
}

void Serial::PauseFor(std::chrono::milliseconds duration, std::chrono::milliseconds step) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until && !StopRequested()) {
    std::this_thread::sleep_for(step);
    // Tasks run after each step, so an idle close queued by the reader happens during the pause.
    RunPendingTasks();
  }
}

Serial::StopScope::StopScope(Serial& port, const orvex::stop_token& stop)
    : port_(port), ownsStop_(stop.stop_possible()) {
  // Whatever thread runs the call becomes the owner, so its waits run the pending tasks.
  port_.owner_.store(std::this_thread::get_id());
  if (!ownsStop_) return;
  port_.cancel_.store(false);  // an earlier call's stop does not carry over
  // When the token is stopped, Raise sets cancel_ and requests a stop on halt_, ending a running
  // write or drain.
  callback_.emplace(stop, Raise{&port_});
}

Serial::StopScope::~StopScope() {
  if (!ownsStop_) return;
  // The callback is removed before cancel_ is cleared, so a stop arriving as the scope ends cannot
  // leave cancel_ set for the next call.
  callback_.reset();
  port_.cancel_.store(false);
}

// --- small helpers ------------------------------------------------------------

std::string Serial::ByteToString(std::uint8_t c) {
  // For example, 'A' (65) stays "A", while 9 becomes "#9".
  if ((c >= 32 && c <= 126) || c == 13 || c == 10) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

bool ClearSerialLog(Serial* port) {
  if (!port) return false;
  port->ClearLog();
  return true;
}
