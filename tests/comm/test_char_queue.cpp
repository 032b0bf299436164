// The locked byte queue and the communication trace.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "comm/serial/char_queue.h"
#include "comm/serial/serial.h"
#include "comm/stash.h"
#include "settings/log.h"
#include "settings/stop_token.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Takes bytes until GetByte signals an empty queue with a negative value.
std::string Drain(CharQueue& q) {
  std::string out;
  for (int b = q.GetByte(); b >= 0; b = q.GetByte()) out += static_cast<char>(b);
  return out;
}

void Fill(CharQueue& q, const std::string& bytes) {
  // PutByte returns false when it stored the byte; the tests below show true when a byte is
  // dropped.
  for (char c : bytes) ASSERT_FALSE(q.PutByte(static_cast<std::uint8_t>(c)));
}

}  // namespace

TEST(CharQueue, HoldsOneByteLessThanItsSizeAndKeepsOrderAcrossTheWrap) {
  // With size 8 the queue holds 7 bytes, one less than its size.
  CharQueue q(false, 8);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.GetByte(), -1);
  Fill(q, "abcdefg");  // 7 of 8
  EXPECT_EQ(q.Count(), 7);
  // Max records the highest count seen; it stays 7 after draining and returns to 0 on Setsize.
  EXPECT_EQ(q.Max(), 7);
  std::string taken;
  for (int i = 0; i < 5; ++i) taken += static_cast<char>(q.GetByte());
  EXPECT_EQ(taken, "abcde");
  // Two bytes remain after five reads, so five more bring the count back to 7, and the order must
  // survive the end of the buffer.
  Fill(q, "12345");  // wraps round the end of the buffer
  EXPECT_EQ(q.Count(), 7);
  EXPECT_EQ(Drain(q), "fg12345");
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.Max(), 7);
  q.Setsize(16);
  EXPECT_EQ(q.Max(), 0);
  EXPECT_EQ(q.Size(), 16);
}

TEST(CharQueue, StoresTheLowByte) {
  CharQueue q(true, 8);
  // 0x1FF is stored as its low byte, 0xFF.
  EXPECT_FALSE(q.PutByte(0x1FF));
  EXPECT_FALSE(q.PutByte(0));
  EXPECT_EQ(q.GetByte(), 0xFF);
  EXPECT_EQ(q.GetByte(), 0);
}

TEST(CharQueue, FilterDropsOrReplacesBytes) {
  CharQueue q(true, 16);
  q.SetOnPutByte([](std::int32_t v) -> std::int32_t {
    if (v == 'x') return -1;
    // 0x141 has the low byte 0x41, which is 'A'.
    if (v == 'a') return 0x141;  // only the low byte is kept
    return v;
  });
  // A filter result of -1 drops the byte, and PutByte reports the drop with true.
  EXPECT_TRUE(q.PutByte('x'));
  EXPECT_FALSE(q.PutByte('a'));
  EXPECT_FALSE(q.PutByte('b'));
  EXPECT_EQ(Drain(q), "Ab");
  // An empty function removes the filter, so 'x' is stored again.
  q.SetOnPutByte({});
  EXPECT_FALSE(q.PutByte('x'));
  EXPECT_EQ(Drain(q), "x");
}

TEST(CharQueue, PutIntoAFullQueueWaitsUntilAByteIsTaken) {
  CharQueue q(false, 4);
  Fill(q, "abc");
  std::atomic<bool> stored{false};
  std::thread producer([&] {
    EXPECT_FALSE(q.PutByte('d'));
    stored = true;
  });
  // With 3 of 4 slots full, the producer should still be blocked after 50 ms.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(stored.load()) << "the fourth byte must wait for room";
  EXPECT_EQ(q.GetByte(), 'a');
  producer.join();  // room was made: the wait ends without its full step
  EXPECT_TRUE(stored.load());
  EXPECT_EQ(Drain(q), "bcd");
}

TEST(CharQueue, FullQueueWaitEndsWhenThePortsSendIsStopped) {
  TempDir dir;
  LogOutput log(dir.Path().string(), "serial");
  LogScope logScope(log);
  Serial port("none", 38400, ParityNone, 8, StopBits1, 3, ThAuto, true, "");
  port.Setport("/dev/not-a-real-port");  // an ordinary name, still closed: bytes are kept
  CharQueue& q = port.Input();
  // A 10 ms wait step lets the blocked put notice the stop soon after it is requested.
  q.SetFullWaitStep(10ms);
  Fill(q, "ab");
  {
    orvex::stop_source source;
    // The StopScope ties the token to the port's send for this block only.
    const Serial::StopScope send(port, source.get_token());
    std::thread stopper([&] {
      std::this_thread::sleep_for(30ms);
      source.request_stop();
    });
    // With "ab" held the put of 'c' blocks, and the stop requested after 30 ms ends the wait
    // without storing 'c'.
    EXPECT_TRUE(q.PutByte('c')) << "the byte is dropped, not stored";
    stopper.join();
    EXPECT_EQ(q.Count(), 2);
  }
  EXPECT_FALSE(port.StopRequested()) << "the stop ends with the send it belonged to";
}

TEST(CharQueue, TwoThreadsMoveEveryByteInOrder) {
  CharQueue q(true, 64);
  constexpr int kBytes = 20000;
  std::thread producer([&] {
    // Values cycle through 0 to 250, so a lost or repeated byte shows as a mismatch at the
    // consumer.
    for (int i = 0; i < kBytes; ++i) ASSERT_FALSE(q.PutByte(static_cast<std::int16_t>(i % 251)));
  });
  int next = 0;
  while (next < kBytes) {
    const int b = q.GetByte();
    // An empty queue is normal while the producer lags, so the consumer spins until bytes arrive.
    if (b < 0) continue;
    ASSERT_EQ(b, next % 251);
    ++next;
  }
  producer.join();
  EXPECT_TRUE(q.empty());
}

TEST(CharQueue, NullPortQueuesDropEverything) {
  TempDir dir;
  LogOutput log(dir.Path().string(), "serial");
  LogScope logScope(log);
  // Both names give a port with no device, as the PortNone check confirms.
  for (const char* name : {"none", "keiner"}) {
    Serial port(name, 38400, ParityNone, 8, StopBits1, 100, ThAuto, true, "");
    EXPECT_TRUE(port.PortNone());
    EXPECT_TRUE(port.OpenOk());
    EXPECT_EQ(port.Handle(), -1);
    // The null port's queue drops the byte (true) and stays empty.
    EXPECT_TRUE(port.Input().PutByte('a'));
    EXPECT_TRUE(port.Input().empty());
    EXPECT_EQ(port.Input().GetByte(), -1);
    // Sending succeeds with nothing to write to, and ReadComm finds nothing.
    EXPECT_TRUE(port.SendMessage("IN", TransferKind::Command).IsOk());
    EXPECT_FALSE(port.ReadComm());
  }
}

TEST(CharQueue, AbsentPortStopsTheQueue) {
  TempDir dir;
  LogOutput log(dir.Path().string(), "serial");
  LogScope logScope(log);
  Serial port("none", 38400, ParityNone, 8, StopBits1, 100, ThAuto, true, "");
  port.Setport("/dev/not-a-real-port");  // an ordinary name, still closed
  std::atomic<bool> present{true};
  port.SetPortPresent(&present);
  // While the present flag is true the byte is stored; after it turns false the put is refused and
  // nothing is handed out, not even the stored 'a'.
  EXPECT_FALSE(port.Input().PutByte('a'));
  present = false;
  EXPECT_TRUE(port.Input().PutByte('b'));
  EXPECT_EQ(port.Input().GetByte(), -1);
  // Restarting the idle timer with the device gone sets the port's error flag.
  port.RestartIdleTimer();
  EXPECT_TRUE(port.ErrorOccurred());
  EXPECT_EQ(port.Handle(), -1) << "an absent device is never opened";
}

// --- trace ----------------------------------------------------------------------

TEST(Stash, RecordsOnlyWhenSwitchedOnAndWanted) {
  StashStore store;
  // Recording is off at first, so this entry is lost.
  store.Record(STReadStart, 1, "x");
  EXPECT_EQ(store.Count(), 0u) << "the switch starts off";
  store.SetEnabled(true);
  // The filter allows every kind except STPutByteOutput, so only the STOpenSocket entry is kept.
  store.SetFilter(kAllStashKinds & ~StashBit(STPutByteOutput));
  store.Record(STPutByteOutput, 1, "x");
  store.Record(STOpenSocket, 7, "opened");
  ASSERT_EQ(store.Count(), 1u);
  const StashEntry e = store.Entries().front();
  EXPECT_EQ(e.what, STOpenSocket);
  EXPECT_EQ(e.howmany, 7);
  EXPECT_EQ(e.string, "opened");
  EXPECT_EQ(static_cast<int>(STOpenSocket), 40);
}

TEST(Stash, KeepsTheNewest30000Entries) {
  StashStore store;
  store.SetEnabled(true);
  // Entries 0 to 30000 make 30001 records; the cap of 30000 drops only the oldest, the one with
  // howmany 0.
  for (int i = 0; i <= 30000; ++i) store.Record(STAck, i, "");
  const auto entries = store.Entries();
  ASSERT_EQ(entries.size(), 30000u);
  EXPECT_EQ(entries.front().howmany, 1) << "the 30,001st entry removed the oldest";
  EXPECT_EQ(entries.back().howmany, 30000);
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
}

TEST(Stash, ProcessTraceTakesEntriesFromSeveralThreads) {
  // TheStash is one store for the whole process, so this test switches it on and empties it again
  // before it ends.
  TheStash().SetEnabled(true);
  TheStash().SetFilter(kAllStashKinds);
  std::thread a([] {
    for (int i = 0; i < 1000; ++i) Stash(STReadStart, i, "a");
  });
  // 1000 entries from each of the two threads must all arrive, 2000 in total.
  for (int i = 0; i < 1000; ++i) Stash(STWriteStart, i, "b");
  a.join();
  EXPECT_EQ(TheStash().Count(), 2000u);
  // StashFree empties the store, and switching it off leaves later tests with a store that records
  // nothing.
  StashFree();
  TheStash().SetEnabled(false);
  EXPECT_EQ(TheStash().Count(), 0u);
}
