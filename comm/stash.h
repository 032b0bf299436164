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
enum TStashtype {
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

// A set of TStashtype kinds (48 bits wide; bit k is kind k).
using TStashFilter = std::uint64_t;
constexpr TStashFilter StashBit(TStashtype what) {
  return TStashFilter{1} << static_cast<unsigned>(what);
}
// Every kind there is.
constexpr TStashFilter kAllStashKinds = (TStashFilter{1} << 48) - 1;

// One trace entry.
struct TStash {
  std::int64_t FWhen = 0;     // ReadCycleTime() when recorded
  std::int32_t FHowmany = 0;  // a count or code given by the caller
  TStashtype FWhat = STReadStart;
  std::string FString;  // optional text: the bytes concerned, a state, a message
};

// A trace store. The process has one (TheStash()); tests make their own.
class TStashStore {
 public:
  // The most entries kept; adding one more drops the oldest.
  static constexpr std::size_t kMaxEntries = 30000;

  bool Enabled() const { return FEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool on) { FEnabled.store(on, std::memory_order_relaxed); }
  TStashFilter Filter() const { return FFilter.load(std::memory_order_relaxed); }
  void SetFilter(TStashFilter filter) { FFilter.store(filter, std::memory_order_relaxed); }

  // True when an entry of this kind would be recorded; callers that build a
  // large text for an entry ask first.
  bool Wants(TStashtype what) const { return Enabled() && (Filter() & StashBit(what)) != 0; }

  // Records one entry when the switch is on and what is in the filter.
  void Record(TStashtype what, std::int32_t value, const std::string& str);

  std::size_t Count() const;
  // A copy of the entries, oldest first.
  std::vector<TStash> Entries() const;
  // Frees every entry.
  void Clear();

 private:
  std::atomic<bool> FEnabled{false};
  std::atomic<TStashFilter> FFilter{kAllStashKinds};
  mutable std::mutex FLock;
  std::deque<TStash> FList;
};

// The process-wide trace store.
TStashStore& TheStash();

// Records into the process-wide store (see TStashStore::Record).
void stash(TStashtype what, std::int32_t value, const std::string& str);
// TheStash().Wants(what).
bool StashWanted(TStashtype what);
// Frees the process-wide trace.
void stashfree();
