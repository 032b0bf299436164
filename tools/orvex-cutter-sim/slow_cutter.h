#pragma once
// The receive buffer of a slow serial cutter: bytes arrive from the line into
// a buffer of a given size and are taken out at a given rate. With XON/XOFF
// it asks for XOFF when the buffer passes a high mark and XON once it is back
// below a low mark; with RTS/CTS it stops taking bytes off the line between
// the same marks. It counts what a real cutter would lose: bytes arriving
// after its XOFF had time to take effect, and bytes beyond a full buffer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class TSimHandshake { SH_None, SH_XonXoff, SH_RtsCts };

struct TSlowCutterConfig {
  std::int64_t lineRate = 0;     // bytes per second the line carries; 0: 3840 (38400 bit/s)
  std::int64_t consumeRate = 0;  // bytes per second; 0: as fast as they come
  std::int64_t buffer = 0;       // bytes; 0: no limit
  TSimHandshake handshake = TSimHandshake::SH_None;
  std::int64_t high = 0, low = 0;  // handshake marks
};

class TSlowCutter {
 public:
  using TClock = std::chrono::steady_clock;
  // Bytes arriving this soon after an XOFF was sent were already on their way.
  static constexpr std::chrono::milliseconds kXoffGrace{20};

  TSlowCutter(const TSlowCutterConfig& config, TClock::time_point now);

  // Takes out what the cutter has consumed by now.
  void Consume(TClock::time_point now);
  // n bytes arrived from the line.
  void Arrive(std::int64_t n, TClock::time_point now);
  // The cutter has said stop (XOFF sent, or CTS dropped) and not yet go on.
  bool Stopped() const { return FStopped; }
  TSimHandshake Handshake() const { return FConfig.handshake; }
  // The byte to send the host now (XOFF or XON), if any.
  std::optional<char> Answer(TClock::time_point now);

  std::int64_t Held() const { return FHeld; }
  std::int64_t Received() const { return FReceived; }
  std::int64_t AfterXoff() const { return FAfterXoff; }
  std::int64_t InFlight() const { return FInFlight; }
  std::int64_t Overflow() const { return FOverflow; }
  std::int64_t Stops() const { return FStops; }

  // "received 1234 bytes, stops 3, in flight after XOFF 12, after XOFF 0, overflow 0, buffer peak 12000"
  std::string Summary() const;

 private:
  TSlowCutterConfig FConfig;
  TClock::time_point FLastConsume;
  long double FConsumeCredit = 0;
  std::int64_t FHeld = 0;
  std::int64_t FPeak = 0;
  std::int64_t FReceived = 0;
  std::int64_t FAfterXoff = 0;
  std::int64_t FInFlight = 0;
  std::int64_t FOverflow = 0;
  std::int64_t FStops = 0;
  bool FStopped = false;  // XOFF sent (or the RTS/CTS line held)
  TClock::time_point FStoppedAt;
};
