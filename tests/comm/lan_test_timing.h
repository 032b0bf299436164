#pragma once
// Waiting helpers for tests of the network link: short link timings and a
// bounded wait for a condition that another thread or process brings about.

#include <chrono>
#include <functional>
#include <thread>

#include "comm/telnet_socket.h"
#include "geometry/utils.h"

// Link timings for tests: the answer time of small blocks is 0.8 * scale
// seconds; pauses and waits are a few milliseconds.
inline TLanTimings FastLanTimings(double scale) {
  using namespace std::chrono_literals;
  TLanTimings t;
  t.fonesec = OneSecond * scale;
  t.retryPause = 10ms;
  t.disconnectWait = 10ms;
  t.connectTimeout = 2000ms;
  t.writeTimeout = 2000ms;
  t.connectAttempts = 2;
  t.reconnectBackoff = 50ms;
  return t;
}

// Polls condition every 5 ms until it holds (true) or limit has passed (false).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
