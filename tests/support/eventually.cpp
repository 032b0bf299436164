/*
 * Checks the condition at least once, even with a zero limit, and then every 5 ms until the limit
 * passes.
 */
#include "support/eventually.h"

#include <thread>

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
