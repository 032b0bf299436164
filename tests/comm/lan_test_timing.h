#pragma once
// Short link timings for tests of the network link.

#include <chrono>

#include "comm/lan/network_link.h"

// Link timings for tests: the answer time of small blocks is 0.8 * scale
// seconds; pauses and waits are a few milliseconds.
inline LanTimings FastLanTimings(double scale) {
  using namespace std::chrono_literals;
  LanTimings t;
  t.oneSecond = std::chrono::duration<double>(scale);
  t.retryPause = 10ms;
  t.disconnectWait = 10ms;
  t.connectTimeout = 2000ms;
  t.writeTimeout = 2000ms;
  t.connectAttempts = 2;
  t.reconnectBackoff = 50ms;
  return t;
}
