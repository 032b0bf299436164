/*
 * Runs work over a range in two halves, the second on its own thread once the range is large
 * enough; each half's exception is caught, so the thread is joined before any rethrow.
 */
#include "geometry/parallel_halves.h"

#include <exception>
#include <thread>

void ForEachHalf(std::size_t count, const std::function<void(std::size_t first, std::size_t last)>& work) {
  if (count < kParallelMinimumItems) {
    work(0, count);
    return;
  }
  const std::size_t middle = count / 2;
  std::exception_ptr secondFailure;
  std::thread second([&] {
    try {
      work(middle, count);
    } catch (...) {
      secondFailure = std::current_exception();
    }
  });
  std::exception_ptr firstFailure;
  try {
    work(0, middle);
  } catch (...) {
    firstFailure = std::current_exception();
  }
  // Joining before rethrowing matters: destroying a still-joinable std::thread would terminate the
  // program.
  second.join();
  if (firstFailure) std::rethrow_exception(firstFailure);
  if (secondFailure) std::rethrow_exception(secondFailure);
}
