/*
 * Implements the ring buffer: PutByte writes at inp_ and then advances it, while GetByte advances
 * outp_ and reads the slot it lands on. So outp_ always sits one slot behind the next byte, and
 * the queue is full when inp_ catches up with outp_. A writer that finds the queue full waits on
 * room_, which GetByte and Setsize signal. Stash trace records surround each put and get, and the
 * optional filter runs before lock_ is taken.
 */
#include "comm/serial/char_queue.h"

#include <algorithm>

#include "comm/stash.h"

CharQueue::CharQueue(bool input, std::int32_t bufferSize, CharQueueLink link)
    : input_(input), link_(std::move(link)) {
  Setsize(bufferSize);
}

void CharQueue::Setsize(std::int32_t len) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    size_ = std::max<std::int32_t>(2, len);
    buf_.assign(static_cast<std::size_t>(size_), 0);
    inp_ = 0;
    // Placing outp_ one slot before inp_ gives the empty state Next(outp_) == inp_; with size 4,
    // inp_ is 0 and outp_ is 3. Full is inp_ == outp_, so one slot always stays unused.
    outp_ = size_ - 1;
    fcount_ = 0;
    max_ = 0;
  }
  // Wakes a PutByte waiting on a full queue so that it sees the emptied buffer.
  room_.notify_all();
}

std::int32_t CharQueue::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return size_;
}

bool CharQueue::PutByte(std::int16_t ichar) {
  if (NullPort()) return true;
  const Stashtype kind = input_ ? STPutByteInput : STPutByteOutput;
  if (StashWanted(kind)) Stash(kind, Count(), std::string(1, static_cast<char>(ichar & 0xFF)));

  std::int32_t value = ichar;
  if (hasFilter_.load()) {
    std::lock_guard<std::mutex> guard(filterLock_);
    if (onPutByte_) {
      value = onPutByte_(value);
      // A filter result of -1 drops the byte and reports it as dropped, just as a null port does.
      if (value == -1) return true;
    }
  }

  if (Stopped()) return true;
  std::unique_lock<std::mutex> guard(lock_);
  while (inp_ == outp_) {  // full
    // Wait for room, but never longer than one step between two looks at
    // cancel, exit and absence.
    room_.wait_for(guard, std::chrono::milliseconds(fullWaitMs_.load()), [this] { return inp_ != outp_; });
    // The lock is released before whileFull runs, because the tasks it runs may reach Setsize (the
    // idle close), which takes lock_ itself.
    guard.unlock();
    if (link_.whileFull) link_.whileFull();
    if (Stopped()) return true;
    Stash(input_ ? STInputFull : STOutputFull, Count(), "");
    guard.lock();
  }
  buf_[static_cast<std::size_t>(inp_)] = static_cast<std::uint8_t>(value & 0xFF);
  inp_ = Next(inp_);
  ++fcount_;
  max_ = std::max(max_, fcount_);
  return false;
}

int CharQueue::GetByte() {
  if (NullPort() || Asks(link_.absent)) return -1;
  int byte = -1;
  std::int32_t left = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const int next = Next(outp_);
    // Empty: outp_ stays where it is and the count is unchanged.
    if (next == inp_) return -1;
    outp_ = next;
    --fcount_;
    left = fcount_;
    byte = buf_[static_cast<std::size_t>(outp_)];
  }
  room_.notify_one();
  const Stashtype kind = input_ ? STGetByteInput : STGetByteOutput;
  if (StashWanted(kind)) Stash(kind, left, std::string(1, static_cast<char>(byte)));
  return byte;
}

bool CharQueue::empty() const {
  if (NullPort()) return true;
  std::lock_guard<std::mutex> guard(lock_);
  return Next(outp_) == inp_;
}

std::string CharQueue::DisplayBuffer() const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::string(buf_.begin(), buf_.end());
}

std::int32_t CharQueue::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return fcount_;
}

std::int32_t CharQueue::Max() const {
  std::lock_guard<std::mutex> guard(lock_);
  return max_;
}

void CharQueue::SetOnPutByte(OnPutByte filter) {
  std::lock_guard<std::mutex> guard(filterLock_);
  onPutByte_ = std::move(filter);
  hasFilter_.store(static_cast<bool>(onPutByte_));
}
