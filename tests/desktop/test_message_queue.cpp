#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <stdexcept>
#include <thread>
#include <vector>

#include "desktop/message_queue.h"

namespace {

// Routines posted by a worker thread run on the user-interface thread in
// posting order, each once, and a throwing one does not lose the rest.
TEST(MessageQueue, WorkerRoutinesRunInOrderOnceOnTheUiThreadPastAThrowingOne) {
  MessageQueue queue;
  std::vector<int> ran;
  int failures = 0;
  queue.SetExceptionHandler([&](std::exception_ptr) { ++failures; });
  QThread* const uiThread = QThread::currentThread();
  bool allOnUiThread = true;
  constexpr int kCount = 200;

  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      queue.Post([&, i] {
        allOnUiThread = allOnUiThread && QThread::currentThread() == uiThread;
        ran.push_back(i);
        if (i == 50) throw std::runtime_error("routine 50 fails");
      });
    }
  });
  worker.join();
  EXPECT_TRUE(ran.empty()) << "Post must not run a routine on the caller's thread";

  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() >= kCount; }, 5000));
  QCoreApplication::processEvents();
  std::vector<int> expected(kCount);
  for (int i = 0; i < kCount; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(allOnUiThread);
  EXPECT_EQ(queue.Pending(), 0u);
}

TEST(MessageQueue, RoutinesPostedWhileOneRunsWaitForIt) {
  MessageQueue queue;
  std::vector<std::string> ran;
  queue.Post([&] {
    ran.push_back("A");
    queue.Post([&] { ran.push_back("C"); });
    // A nested event loop (a modal box) must not start the next routine.
    QCoreApplication::processEvents();
    ran.push_back("A-end");
  });
  queue.Post([&] { ran.push_back("B"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() >= 4; }, 5000));
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "A-end", "B", "C"}));
}

TEST(MessageQueue, RoutinesStillQueuedWhenTheQueueGoesAreDropped) {
  bool ran = false;
  {
    MessageQueue queue;
    queue.Post([&] { ran = true; });
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
