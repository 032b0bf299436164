#pragma once
// The communication trace: a bounded, thread-safe list of time-stamped events
// written by the serial, router and LAN code. Recording is off until someone
// switches it on, and then costs one atomic load per call when a kind is
// filtered out.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The kinds of trace entries, numbered 0 to 40.
enum Stashtype {
  STReadStart,
  STReadComplete,
  STReadError,
  STWriteStart,
  STWriteComplete,
  STWriteError,
  STInputFull,
  STOutputFull,
  STGetByteInput,
  STGetByteOutput,
  STPutByteInput,
  STPutByteOutput,
  STGetAllInput,
  STGetAllOutput,
  STWriteEvent,
  STReadEvent,
  STSendRec,
  STAck,
  STOpenError,
  STTXModem,
  STWaitNAK,
  STTXrec,
  STWaitResp,
  STWriteCountError,
  STEmptyBuffer,
  STLanTimer,
  STArcReady,
  STIncoming,
  STNak,
  STResendTimeOut,
  STReceiveMore,
  STReadTimeout,
  STCRCError,
  STCRCGood,
  STInputQueue,
  STDuplicateRecord,
  STLanBuild,
  STOpenPort,
  STClosePort,
  STCloseSocket,
  STOpenSocket,
};

// A set of Stashtype kinds (48 bits wide; bit k is kind k).
using StashFilter = std::uint64_t;
constexpr StashFilter StashBit(Stashtype what) {
  return StashFilter{1} << static_cast<unsigned>(what);
}
// Every kind there is.
constexpr StashFilter kAllStashKinds = (StashFilter{1} << 48) - 1;

// One trace entry.
struct StashEntry {
  std::int64_t when = 0;     // ReadCycleTime() when recorded
  std::int32_t howmany = 0;  // a count or code given by the caller
  Stashtype what = STReadStart;
  std::string string;  // optional text: the bytes concerned, a state, a message
};

// A trace store. The process has one (TheStash()); tests make their own.
class StashStore {
 public:
  // The most entries kept; adding one more drops the oldest.
  static constexpr std::size_t kMaxEntries = 30000;

  bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
  void SetEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
  StashFilter Filter() const { return filter_.load(std::memory_order_relaxed); }
  void SetFilter(StashFilter filter) { filter_.store(filter, std::memory_order_relaxed); }

  // True when an entry of this kind would be recorded; callers that build a
  // large text for an entry ask first.
  bool Wants(Stashtype what) const { return Enabled() && (Filter() & StashBit(what)) != 0; }

  // Records one entry when the switch is on and what is in the filter.
  void Record(Stashtype what, std::int32_t value, const std::string& str);

  std::size_t Count() const;
  // A copy of the entries, oldest first.
  std::vector<StashEntry> Entries() const;
  // Frees every entry.
  void Clear();

 private:
  std::atomic<bool> enabled_{false};
  std::atomic<StashFilter> filter_{kAllStashKinds};
  mutable std::mutex lock_;
  std::deque<StashEntry> list_;
};

// The process-wide trace store.
StashStore& TheStash();

// Records into the process-wide store (see StashStore::Record).
void Stash(Stashtype what, std::int32_t value, const std::string& str);
// TheStash().Wants(what).
bool StashWanted(Stashtype what);
// Frees the process-wide trace.
void StashFree();
