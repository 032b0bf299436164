#include "comm/stash.h"

#include "geometry/utils.h"

void TStashStore::Record(TStashtype what, std::int32_t value, const std::string& str) {
  if (!Wants(what)) return;
  TStash entry;
  entry.FWhen = ReadCycleTime();
  entry.FHowmany = value;
  entry.FWhat = what;
  entry.FString = str;
  std::lock_guard<std::mutex> lock(FLock);
  FList.push_back(std::move(entry));
  if (FList.size() > kMaxEntries) FList.pop_front();
}

std::size_t TStashStore::Count() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FList.size();
}

std::vector<TStash> TStashStore::Entries() const {
  std::lock_guard<std::mutex> lock(FLock);
  return {FList.begin(), FList.end()};
}

void TStashStore::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FList.clear();
  FList.shrink_to_fit();
}

TStashStore& TheStash() {
  static TStashStore store;
  return store;
}

void stash(TStashtype what, std::int32_t value, const std::string& str) {
  TheStash().Record(what, value, str);
}

bool StashWanted(TStashtype what) {
  return TheStash().Wants(what);
}

void stashfree() {
  TheStash().Clear();
}
