// The project's stop words behave as the standard's: checked on the small
// own implementation (what a libc++ build uses) and on what orvex:: names in
// this build, side by side.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "settings/stop_token.h"

namespace {

// OwnStop and ProjectStop expose the same names, so each typed test below runs once against the
// own implementation and once against the orvex:: names of this build.
struct OwnStop {
  using token = orvex::own_stop::stop_token;
  using source = orvex::own_stop::stop_source;
  template <class F>
  using callback = orvex::own_stop::stop_callback<F>;
  using thread = orvex::own_stop::jthread;
};
struct ProjectStop {
  using token = orvex::stop_token;
  using source = orvex::stop_source;
  template <class F>
  using callback = orvex::stop_callback<F>;
  using thread = orvex::jthread;
};

template <class T>
class StopWords : public ::testing::Test {};
using Implementations = ::testing::Types<OwnStop, ProjectStop>;
TYPED_TEST_SUITE(StopWords, Implementations);

TYPED_TEST(StopWords, ARequestReachesEveryTokenOnceAndOutlivesTheSource) {
  // A default-constructed token belongs to no source, so no stop can ever be requested through it.
  typename TypeParam::token none;
  EXPECT_FALSE(none.stop_possible());
  EXPECT_FALSE(none.stop_requested());

  // Held in an optional so the source can be destroyed partway through while its token and its
  // copy live on.
  std::optional<typename TypeParam::source> source{std::in_place};
  const typename TypeParam::token token = source->get_token();
  // A copied source shares the stop state, so a request made through the original is seen through
  // the copy.
  const typename TypeParam::source copy = *source;
  EXPECT_TRUE(token.stop_possible());
  EXPECT_FALSE(token.stop_requested());
  // request_stop returns true only for the call that actually makes the request.
  EXPECT_TRUE(source->request_stop());
  EXPECT_FALSE(source->request_stop()) << "only the first request counts";
  EXPECT_TRUE(copy.stop_requested());
  source.reset();
  EXPECT_TRUE(token.stop_requested()) << "a made request stays after its source is gone";
  EXPECT_TRUE(token.stop_possible());

  // The temporary source is destroyed at the end of this statement without any request, so its
  // token can no longer ever be stopped.
  typename TypeParam::token orphan = typename TypeParam::source().get_token();
  EXPECT_FALSE(orphan.stop_possible()) << "no source left that could ask";
}

TYPED_TEST(StopWords, CallbacksRunOnceUnlessGoneAndRunAtOnceAfterTheRequest) {
  typename TypeParam::source source;
  int early = 0, gone = 0, late = 0;
  const auto countEarly = [&] { ++early; };
  const auto countGone = [&] { ++gone; };
  const auto countLate = [&] { ++late; };
  // Registered before the request, so it runs exactly once when request_stop is called, even
  // though request_stop is called twice.
  typename TypeParam::template callback<decltype(countEarly)> first(source.get_token(), countEarly);
  { typename TypeParam::template callback<decltype(countGone)> removed(source.get_token(), countGone); }
  source.request_stop();
  source.request_stop();
  EXPECT_EQ(early, 1);
  EXPECT_EQ(gone, 0) << "a callback destroyed before the request never runs";
  typename TypeParam::template callback<decltype(countLate)> after(source.get_token(), countLate);
  EXPECT_EQ(late, 1) << "registered after the request: runs in its constructor";
}

TYPED_TEST(StopWords, DestroyingARunningCallbackWaitsForItToFinish) {
  typename TypeParam::source source;
  // Atomics, because the callback runs on the requester thread while the main thread reads these
  // flags.
  std::atomic<bool> started{false}, finished{false};
  const auto slow = [&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  };
  std::optional<typename TypeParam::template callback<decltype(slow)>> callback;
  callback.emplace(source.get_token(), slow);
  // request_stop runs the callback on this thread, and the main thread spins until the callback
  // has begun, so the destruction below overlaps a running callback.
  std::thread requester([&] { source.request_stop(); });
  while (!started) std::this_thread::yield();
  // Destroying the callback while it runs on another thread must block until it returns; if it did
  // not, finished would still be false here.
  callback.reset();
  EXPECT_TRUE(finished) << "what the callback uses must stay alive until it returns";
  requester.join();
}

TYPED_TEST(StopWords, ACallbackMayDestroyItselfWhileRunning) {
  typename TypeParam::source source;
  // std::function as the callback type lets the lambda refer to callback, whose type would
  // otherwise depend on the lambda's own type.
  std::optional<typename TypeParam::template callback<std::function<void()>>> callback;
  bool ran = false;
  callback.emplace(source.get_token(), std::function<void()>([&] {
                     ran = true;
                     // Destroys its own registration from inside the invocation on the requesting
                     // thread; this destructor must return without waiting, or the thread would
                     // wait for itself.
                     callback.reset();
                   }));
  source.request_stop();  // must not wait for itself
  EXPECT_TRUE(ran);
  EXPECT_FALSE(callback.has_value());
}

TYPED_TEST(StopWords, AThreadIsAskedToStopAndJoinedWhenItGoes) {
  std::atomic<bool> sawStop{false};
  {
    // The worker polls its token every millisecond and exits only after a stop request.
    typename TypeParam::thread worker([&](typename TypeParam::token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawStop = true;
    });
    // Moving leaves worker empty, so leaving the block destroys moved, which requests a stop and
    // joins; destroying the moved-from worker does nothing.
    typename TypeParam::thread moved = std::move(worker);
    EXPECT_FALSE(worker.joinable());
    EXPECT_TRUE(moved.joinable());
  }
  // True only if the destructor both asked the thread to stop and waited for it to finish.
  EXPECT_TRUE(sawStop);

  // Move-assigning over this running thread must stop and join it first, or its loop would never
  // end; the replacement callable takes no token.
  typename TypeParam::thread replaced([](typename TypeParam::token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  replaced = typename TypeParam::thread([] {});  // the first is stopped and joined here
  // Joined here, so the destructor has nothing left to join.
  replaced.join();
}

}  // namespace
