#pragma once
// Work over independent items (the paths of a job) on both cores. Each half
// writes only its own items, so the results stand in the order of the items
// whichever half finishes first.

#include <cstddef>
#include <functional>

// Below this many items a second thread costs more than it saves.
inline constexpr std::size_t kParallelMinimumItems = 2048;

// Calls work(first, last) for the first half of [0, count) on this thread and
// for the second half on a second thread when count is at least
// kParallelMinimumItems, otherwise once for the whole range. Returns when both
// halves are done; an exception from either is rethrown (the first half's
// when both throw).
void ForEachHalf(std::size_t count, const std::function<void(std::size_t first, std::size_t last)>& work);
