#include "comm/serial/char_queue.h"

#include <algorithm>

#include "comm/stash.h"

TCharQueue::TCharQueue(bool input, std::int32_t BufferSize, TCharQueueLink link)
    : Finput(input), link_(std::move(link)) {
  setsize(BufferSize);
}

void TCharQueue::setsize(std::int32_t len) {
  {
    std::lock_guard<std::mutex> guard(lock);
    Fsize = std::max<std::int32_t>(2, len);
    buf.assign(static_cast<std::size_t>(Fsize), 0);
    inp = 0;
    outp = Fsize - 1;
    fcount = 0;
    FMax = 0;
  }
  FRoom.notify_all();
}

std::int32_t TCharQueue::Size() const {
  std::lock_guard<std::mutex> guard(lock);
  return Fsize;
}

bool TCharQueue::put_byte(std::int16_t ichar) {
  if (NullPort()) return true;
  const TStashtype kind = Finput ? STPutByteInput : STPutByteOutput;
  if (StashWanted(kind)) stash(kind, count(), std::string(1, static_cast<char>(ichar & 0xFF)));

  std::int32_t value = ichar;
  if (FHasFilter.load()) {
    std::lock_guard<std::mutex> guard(FFilterLock);
    if (onPutByte) {
      value = onPutByte(value);
      if (value == -1) return true;
    }
  }

  if (Stopped()) return true;
  std::unique_lock<std::mutex> guard(lock);
  while (inp == outp) {  // full
    // Wait for room, but never longer than one step between two looks at
    // cancel, exit and absence.
    FRoom.wait_for(guard, std::chrono::milliseconds(FFullWaitMs.load()), [this] { return inp != outp; });
    guard.unlock();
    if (link_.whileFull) link_.whileFull();
    if (Stopped()) return true;
    stash(Finput ? STInputFull : STOutputFull, count(), "");
    guard.lock();
  }
  buf[static_cast<std::size_t>(inp)] = static_cast<std::uint8_t>(value & 0xFF);
  inp = Next(inp);
  ++fcount;
  FMax = std::max(FMax, fcount);
  return false;
}

int TCharQueue::get_byte() {
  if (NullPort() || Asks(link_.absent)) return -1;
  int byte = -1;
  std::int32_t left = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    const int next = Next(outp);
    if (next == inp) return -1;
    outp = next;
    --fcount;
    left = fcount;
    byte = buf[static_cast<std::size_t>(outp)];
  }
  FRoom.notify_one();
  const TStashtype kind = Finput ? STGetByteInput : STGetByteOutput;
  if (StashWanted(kind)) stash(kind, left, std::string(1, static_cast<char>(byte)));
  return byte;
}

bool TCharQueue::empty() const {
  if (NullPort()) return true;
  std::lock_guard<std::mutex> guard(lock);
  return Next(outp) == inp;
}

std::string TCharQueue::displaybuffer() const {
  std::lock_guard<std::mutex> guard(lock);
  return std::string(buf.begin(), buf.end());
}

std::int32_t TCharQueue::count() const {
  std::lock_guard<std::mutex> guard(lock);
  return fcount;
}

std::int32_t TCharQueue::max() const {
  std::lock_guard<std::mutex> guard(lock);
  return FMax;
}

void TCharQueue::SetOnPutByte(TOnPutByte filter) {
  std::lock_guard<std::mutex> guard(FFilterLock);
  onPutByte = std::move(filter);
  FHasFilter.store(static_cast<bool>(onPutByte));
}
