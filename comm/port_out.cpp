#include "comm/port_out.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "settings/log.h"
#include "comm/comm_thread.h"
#include "comm/serial_device.h"
#include "comm/stash.h"
#include "settings/text_utils.h"
#include "geometry/utils.h"
#include "settings/time_text.h"

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kLanReadChunk = 1000;
constexpr milliseconds kSecondConnectPause{10};
constexpr milliseconds kCloseReadTimeout{60000};
constexpr milliseconds kLanIdleWait{5000};

bool HasPrefixIgnoringCase(const std::string& name, const char* prefix) {
  return tolower(name.substr(0, 3)) == prefix;
}

double DayFractionSince(TClock::time_point t) {
  return std::chrono::duration<double>(TClock::now() - t).count() * OneSecond;
}

// Keeps SIGPIPE from ending the process while this thread writes to a pipe
// whose reader has gone: the write then fails with EPIPE instead.
class TNoSigPipe {
 public:
  TNoSigPipe() {
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    FWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
  }
  ~TNoSigPipe() {
    sigset_t pending;
    sigpending(&pending);
    if (!FWasPending && sigismember(&pending, SIGPIPE) == 1) {
      int taken = 0;
      sigwait(&FPipe, &taken);  // the one our write raised: consume it
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }
  TNoSigPipe(const TNoSigPipe&) = delete;
  TNoSigPipe& operator=(const TNoSigPipe&) = delete;

 private:
  sigset_t FPipe;
  sigset_t FOld;
  bool FWasPending = false;
};

}  // namespace

TPortKind PortKindOf(const std::string& name) {
  if (HasPrefixIgnoringCase(name, "lpt")) return PK_File;
  if (HasPrefixIgnoringCase(name, "lan")) return PK_Lan;
  if (TSerial::IsNullPortName(name)) return PK_Null;
  return PK_Serial;
}

// --- creation and destruction ---------------------------------------------------

TPortOut::TPortOut(const std::string& ports, std::int32_t baud, TParity Parity, std::int32_t Databits,
                   TStopBits StopBits, std::int32_t BufferSize, THandshake Handshake, bool ismmc,
                   const std::string& devicename, const TLanTimings& lanTimings)
    : TSerial(TDeferOpen{}, ports, baud, Parity, Databits, StopBits, BufferSize, Handshake, ismmc, devicename),
      ReopenTimeout(StrToTime1("00:00:01")),
      FKind(PortKindOf(ports)),
      FLanTimings(lanTimings),
      lastmsg(TClock::now()) {
  if (FKind == PK_File) {
    // No worker thread and no idle timer: the file is open until the end.
    OpenFile();
    return;
  }
  // Opens the port through open_port: a network port connects here.
  SetReadTimeout(StrToTime1("00:00:05"));
}

TPortOut::~TPortOut() {
  if (FKind == PK_File) {
    if (Fstrm >= 0) ::close(Fstrm);
    Fstrm = -1;
    return;
  }
  close_port();
  Fsock.reset();
  if (FKind == PK_Lan) FHandle.store(-1);  // never a descriptor for TSerial to close
}

// --- opening and closing ----------------------------------------------------------

void TPortOut::open_port() {
  switch (FKind) {
    case PK_File:
      OpenFile();
      return;
    case PK_Lan:
      ConnectLan();
      return;
    default:
      TSerial::open_port();
  }
}

bool TPortOut::OpenFile() {
  if (Fstrm >= 0) return true;
  int fd = -1;
  int error = EINVAL;
  if (Fport.find('\0') == std::string::npos) {
    // Non-blocking, so a pipe without a reader fails at once instead of
    // hanging; writes wait for room themselves.
    fd = ::open(Fport.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    error = errno;
  }
  if (fd < 0) {
    FOpenOK.store(false);
    FErrorOccurred.store(true);
    ++FErrorCount;
    openerror = "Unable to open port " + Fport + " : " + SystemErrorText(error);
    logout().AddToLog(openerror, true, true);
    return false;
  }
  // A regular file holds this job only: the tail of a longer earlier job
  // must not stay behind it.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
    logout().AddToLog("unable to empty file port " + Fport + " : " + SystemErrorText(errno), true, true);
  Fstrm = fd;
  FOpenOK.store(true);
  return true;
}

void TPortOut::ConnectLan() {
  // The worker must not read from a link that is being replaced.
  StopCommThread();
  if (Fsock) {
    if (Fsock->Connected()) Fsock->Disconnect(true);
    Fsock.reset();
  }
  std::string error;
  bool connected = ConnectOnce(error);
  if (!connected) {
    Fsock.reset();
    std::this_thread::sleep_for(kSecondConnectPause);
    ProcessEventsNow();
    connected = ConnectOnce(error);
  }
  if (!connected) {
    FOpenOK.store(false);
    openerror = "Unable to open port " + Fport + " : " + error;
    logout().AddToLog(openerror, true, true);
    return;
  }
  FDeviceFailed.store(false);
  FOpenOK.store(true);
  FHandle.store(0);  // marks the port open for the worker loop
  StartCommThread();
  Fsock->SetReadTimeout(milliseconds(lasttimeout));
}

bool TPortOut::ConnectOnce(std::string& error) {
  Fsock = NetworkLink::CreateMe(this, FLanTimings);
  if (!Fsock->SetAddress(Fport.substr(Fport.size() < 3 ? Fport.size() : 3), error)) return false;
  Fsock->SetReadTimeout(milliseconds(1000));
  if (Fsock->Connect()) return true;
  error = Fsock->LastConnectError();
  return false;
}

void TPortOut::close_port() {
  if (FKind == PK_File) return;
  if (FKind != PK_Lan) {
    TSerial::close_port();
    return;
  }
  if (!Fsock) return;
  try {
    Fsock->SetReadTimeout(kCloseReadTimeout);
    if (Fsock->Connected()) Fsock->Disconnect(true);
  } catch (const std::exception&) {
    // Closing goes on regardless.
  }
  FIdleTimer.Stop();
  FOpenOK.store(false);  // a write pass still running on the worker stops
  StopCommThread();
  FHandle.store(-1);
}

// --- read and write passes ------------------------------------------------------------

bool TPortOut::read_comm() {
  if (FKind == PK_File) return false;
  if (FKind != PK_Lan) return TSerial::read_comm();
  return LanReadPass();
}

bool TPortOut::LanReadPass() {
  if (!Fsock || FSleeping.exchange(1) == 1) return false;
  const TPassLockRelease release{FSleeping};

  stash(STReadStart, static_cast<std::int32_t>(kLanReadChunk), "");
  const std::string data = Fsock->TakeInput(kLanReadChunk);
  if (StashWanted(STReadComplete)) stash(STReadComplete, static_cast<std::int32_t>(data.size()), data);
  if (!data.empty()) restartIdleTimer();
  QueueReceived(data.data(), data.size());
  return !data.empty();
}

bool TPortOut::write_comm() {
  if (FKind == PK_File) return false;
  if (FKind != PK_Lan) return TSerial::write_comm();
  return LanWritePass();
}

bool TPortOut::LanWritePass() {
  if (FWriteBusy.exchange(1) == 1) return false;
  const TPassLockRelease release{FWriteBusy};

  if (!Fsock || FCommOutput->empty() || FDeviceFailed.load()) return false;
  std::int32_t count = 0;
  const std::string linkHost = Fsock->Host();
  try {
    count = FCommOutput->GetAll(Ftmsg);
    if (count > 0) {
      restartIdleTimer();
      const std::string chunk = Ftmsg.substr(0, static_cast<std::size_t>(count));
      if (StashWanted(STWriteStart)) stash(STWriteStart, count, chunk);
      // The link may have been replaced by the restart above.
      const TDeliveryResult handed = Fsock ? Fsock->PostIt(chunk) : TDeliveryResult::Failed("not connected");
      ProcessEventsIfDue();
      stash(STWriteComplete, count, "");
      if (FCharLog.load() && HasLogEvent()) AddWriteMsg("> " + std::to_string(count) + " sent");
      // A block given up leaves a hole in the job: nothing more may follow.
      if (handed.status == TDeliveryStatus::DS_Failed)
        MarkDeviceFailed("Error writing to lan port " + linkHost + " : " + handed.reason);
    }
    PostLogLines();
  } catch (const std::exception&) {
    host().ReportException("TSerial.write_comm", std::runtime_error("Error writing to lan port " + linkHost));
    MarkDeviceFailed("Error writing to lan port " + linkHost);
  }
  return count > 0;
}

// --- waits ------------------------------------------------------------------------------

void TPortOut::wait_txempty() {
  if (FKind == PK_Serial || FKind == PK_Null) TSerial::wait_txempty();
}

void TPortOut::wait_transmit() {
  if (FKind == PK_File) return;
  TSerial::wait_transmit();
  if (FKind != PK_Lan) return;
  // Give the cutter time to answer the last block; the exchange goes on on
  // the link's own timer if it takes longer.
  const auto until = TClock::now() + kLanIdleWait;
  while (Fsock && !Fsock->Idle() && TClock::now() < until) {
    if (StopRequested()) return;
    ProcessEventsIfDue();
    std::this_thread::sleep_for(milliseconds(1));
  }
}

void TPortOut::SetReadTimeout(double x) {
  if (FKind == PK_File) {
    FReadTimeout = std::isfinite(x) && x > 0 ? x : 0;  // only stored: a file port has no idle timer
    return;
  }
  TSerial::SetReadTimeout(x);
  if (FKind == PK_Lan && Fsock) Fsock->SetReadTimeout(milliseconds(FIdleTimer.Interval()));
}

// --- messages -------------------------------------------------------------------------

TDeliveryResult TPortOut::WriteFile(const std::string& message) {
  if (StopRequested()) return TDeliveryResult::Canceled();
  if (Fstrm < 0 && !OpenFile()) return TDeliveryResult::Failed(openerror);
  TNoSigPipe noSigPipe;
  TChunkWriteHooks hooks;
  hooks.keepGoing = [] { return !StopRequested(); };
  int lastResult = 0;
  int error = 0;
  switch (WriteChunkToDevice(Fstrm, message.data(), static_cast<std::int64_t>(message.size()), hooks, lastResult,
                             error)) {
    case TChunkWrite::CW_Written:
      return TDeliveryResult::Ok();
    case TChunkWrite::CW_Stopped:
      return TDeliveryResult::Canceled("canceled by the user; " + Fport + " holds only part of the job");
    case TChunkWrite::CW_Failed:
      break;
  }
  FErrorOccurred.store(true);
  ++FErrorCount;
  const std::string reason = "Error writing to file port " + Fport + " : " + SystemErrorText(error);
  logout().AddToLog(reason, true, true);
  return TDeliveryResult::Failed(reason);
}

TDeliveryResult TPortOut::send_message(const std::string& message) {
  if (FKind == PK_File) {
    TDeliveryResult written = WriteFile(message);
    lastmsg = TClock::now();
    return written;
  }
  // After a quiet second each message goes over a fresh connection.
  if (FKind == PK_Lan && DayFractionSince(lastmsg) > ReopenTimeout) close_port();
  TDeliveryResult result = TSerial::send_message(message);
  if (FKind == PK_Lan && result.Delivered()) result = FinishLanSend();
  lastmsg = TClock::now();
  return result;
}

TDeliveryResult TPortOut::FinishLanSend() {
  if (!Fsock) return TDeliveryResult::Failed("network port " + Fport + " is not open");
  // Long enough for the last block to go through every resend.
  const TLanTimings& t = Fsock->Timings();
  const auto answer = milliseconds(
      static_cast<std::int64_t>(NetworkLink::AnswerTime(kLanMaxBlockSize, t.fonesec) / OneSecond * 1000.0) + 1);
  const auto perAttempt = answer + t.retryPause + t.disconnectWait + t.connectTimeout * t.connectAttempts;
  TDeliveryResult result = Fsock->WaitIdle(perAttempt * (NetworkLink::kMaxRetries + 1));
  if (result.status == TDeliveryStatus::DS_Failed) {
    FErrorOccurred.store(true);
    logout().AddToLog("Error writing to lan port " + Fsock->Host() + " : " + result.reason, true, true);
  }
  return result;
}

std::string TPortOut::send_response(const std::string& message, std::int32_t len) {
  if (FKind != PK_File) return TSerial::send_response(message, len);
  WriteFile(message);
  FExitloopReason = ELLineFeedReceived;
  return {};
}

std::string TPortOut::SendResponseRetry(const std::string& msg, std::int32_t len) {
  // One request at a time, also when events pumped meanwhile start another.
  while (sendbusy.load()) {
    if (StopRequested()) return {};
    ProcessEventsNow();
    std::this_thread::sleep_for(milliseconds(1));
  }
  sendbusy.store(true);
  struct TClear {
    std::atomic<bool>& flag;
    ~TClear() { flag.store(false); }
  } clear{sendbusy};
  if (FKind == PK_File) return send_response(msg, len);
  std::string reply = TSerial::SendResponseRetry(msg, len);
  MarkReply(reply);
  return reply;
}

std::string TPortOut::get_response(std::int32_t len) {
  if (FKind == PK_File) {
    FExitloopReason = ELLineFeedReceived;
    return {};
  }
  std::string reply = TSerial::get_response(len);
  MarkReply(reply);
  return reply;
}

std::string TPortOut::GetResponseRetry(std::int32_t len) {
  if (FKind == PK_File) {
    FExitloopReason = ELLineFeedReceived;
    return {};
  }
  std::string reply = TSerial::GetResponseRetry(len);
  MarkReply(reply);
  return reply;
}

void TPortOut::MarkReply(const std::string& reply) {
  if (!reply.empty()) lastmsg = TClock::now();
}
