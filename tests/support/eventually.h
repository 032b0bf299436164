#pragma once
// A bounded wait for a condition that another thread or process brings about.

#include <chrono>
#include <functional>

// Polls condition every 5 ms until it holds (true) or limit has passed (false).
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
