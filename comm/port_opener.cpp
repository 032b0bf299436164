/*
 * Opens the selected output port for the main window, waits for it while pumping host events, then
 * configures it. FOpening blocks a second open while one is waiting. A close that arrives during
 * the wait only sets FCloseRequested, and the waiting loop then frees the router itself. Every way
 * out of the wait leaves FOpenFailure set, except a successful open.
 */
#include "comm/port_opener.h"

#include <thread>

#include "app/host.h"
#include "settings/log.h"
#include "geometry/utils.h"
#include "settings/time_text.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kWaitStep = std::chrono::milliseconds(10);
constexpr std::int32_t kDisplayLines = 40;

// Rounds to the nearest tenth of a second and drops a zero tenth: 1250 ms gives tenths
// (1250+50)/100 = 13, so "1.3 s"; 2000 ms gives 20, so "2 s".
std::string SecondsText(std::chrono::milliseconds ms) {
  const auto tenths = (ms.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

TPortOpener::~TPortOpener() { Fserial.reset(); }

void TPortOpener::CloseMenuClick() {
  logout().AddToLog("TMainFrm.Close Menu Click", true, true);
  if (FOpening) {
    // The router is inside a call of its own: the waiting loop frees it.
    FCloseRequested = true;
    return;
  }
  Fserial.reset();
}

void TPortOpener::OpenMenuClick(bool withSender) {
  if (FOpening) return;
  FOpening = true;
  FCloseRequested = false;
  // Clears FOpening on every return path, exceptions included, so a later click can open again.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{FOpening};

  logout().AddToLog("TMainFrm.Open Menu Click", true, true);
  FOpenFailure.clear();
  if (port.empty()) host().ShowMessage(kCantFindPortMessage);

  try {
    // The old router is freed before the new one is built, so its device or connection is released
    // first.
    Fserial.reset();
    Fserial = std::make_unique<TPortOut>(port, kCutBaud, ParityNone, kCutDataBits, StopBits_1, kCutBufferSize,
                                         TH_Auto, true, "", lanTimings);
    TPortOut& router = *Fserial;
    const auto start = TClock::now();
    auto lastTry = start;
    while (!router.OpenOk()) {
      if (host().StopRequested()) {
        FOpenFailure = "canceled while waiting for port " + port + " to open";
        return;  // the router stays, unconfigured: a send through it stops at once
      }
      host().ProcessEvents();
      // Checked right after ProcessEvents, because a close click can only be handled while events
      // are pumped.
      if (FCloseRequested) {
        Fserial.reset();
        FOpenFailure = "port " + port + " was closed while it was opening";
        return;
      }
      const auto now = TClock::now();
      if (openTimeout && now - start >= *openTimeout) {
        FOpenFailure = "port " + port + " did not open within " + SecondsText(*openTimeout) +
                       (router.openerror.empty() ? "" : ": " + router.openerror);
        Fserial.reset();
        return;
      }
      std::this_thread::sleep_for(kWaitStep);
      // lastTry starts at the wait's start, so the first retry comes one retryInterval in (500 ms
      // by default).
      if (TClock::now() - lastTry >= retryInterval) {
        lastTry = TClock::now();
        router.Setport(port);
        router.SetReadTimeout(StrToTime1("00:00:02"));  // opens a closed port
      }
    }
    Configure(router, withSender);
    if (FCloseRequested) Fserial.reset();
  } catch (const std::exception& e) {
    FOpenFailure = "port " + port + " could not be opened: " + e.what();
    Fserial.reset();
  }
}

void TPortOpener::Configure(TPortOut& router, bool withSender) {
  router.SetMemo(FStrings, FStringsLock);
  router.SetOnLogMessage(logmessage);
  router.Setecho(false);
  router.Setlog(false);
  router.SetCharLog(false);
  router.SetMaxLines(kDisplayLines);
  std::int32_t lastLine = 0;
  if (FStrings && FStringsLock) {
    std::lock_guard<std::mutex> lock(*FStringsLock);
    if (!FStrings->empty()) lastLine = static_cast<std::int32_t>(FStrings->size()) - 1;
  }
  router.SetCursor(1, lastLine);
  router.SetReadTimeout(StrToTime1(withSender ? "00:20:00" : "00:00:03"));
}
