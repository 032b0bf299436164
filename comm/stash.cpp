/*
 * Records trace entries into a bounded deque under one lock: Record filters by kind, stamps each
 * entry with ReadCycleTime() and drops the oldest once the count passes kMaxEntries. The free
 * functions all go through the single store that TheStash() returns.
 */
#include "comm/stash.h"

#include "geometry/utils.h"

void StashStore::Record(Stashtype what, std::int32_t value, const std::string& str) {
  // Checked before the entry is built or the lock taken, so a filtered kind copies no text.
  if (!Wants(what)) return;
  StashEntry entry;
  entry.when = ReadCycleTime();
  entry.howmany = value;
  entry.what = what;
  entry.string = str;
  std::lock_guard<std::mutex> lock(lock_);
  list_.push_back(std::move(entry));
  // Each call adds one entry, so dropping one oldest keeps the list at kMaxEntries.
  if (list_.size() > kMaxEntries) list_.pop_front();
}

std::size_t StashStore::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return list_.size();
}

std::vector<StashEntry> StashStore::Entries() const {
  std::lock_guard<std::mutex> lock(lock_);
  return {list_.begin(), list_.end()};
}

void StashStore::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  list_.clear();
  list_.shrink_to_fit();
}

StashStore& TheStash() {
  static StashStore store;
  return store;
}

void Stash(Stashtype what, std::int32_t value, const std::string& str) {
  TheStash().Record(what, value, str);
}

bool StashWanted(Stashtype what) {
  return TheStash().Wants(what);
}

void StashFree() {
  TheStash().Clear();
}
