/*
 * Joins two in-memory ends through one shared Channel. Each side's writes append to the other
 * side's inbox and wake the condition variable its reader waits on. Side indexes 0 and 1 pick the
 * slots, and 1 - side_ is the peer. MemoryExchange acts as a listener: Connect makes a pair,
 * queues the far end and returns the near end, and Accept hands out queued ends in arrival order.
 */
#include "comm/transport/memory_transport.h"

#include <algorithm>

// For each side s: inbox[s] holds the bytes s has yet to read, closed[s] marks that s closed, and
// written[s] counts what s wrote. All of them are guarded by lock.
struct MemoryTransport::Channel {
  std::mutex lock;
  std::condition_variable changed;
  std::string inbox[2];
  bool closed[2] = {false, false};
  std::int64_t written[2] = {0, 0};
};

std::pair<std::unique_ptr<MemoryTransport>, std::unique_ptr<MemoryTransport>> MemoryTransport::Pair() {
  auto channel = std::make_shared<Channel>();
  return {std::unique_ptr<MemoryTransport>(new MemoryTransport(channel, 0)),
          std::unique_ptr<MemoryTransport>(new MemoryTransport(channel, 1))};
}

Result MemoryTransport::Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
                              std::chrono::milliseconds stall) {
  (void)deadline;  // an inbox has no bound: a write never waits
  (void)stall;
  if (stop.stop_requested()) return Result::Failure("write stopped");
  {
    std::lock_guard<std::mutex> lock(channel_->lock);
    if (channel_->closed[side_]) return Result::Failure("not connected");
    if (channel_->closed[1 - side_]) return Result::Failure("connection closed by the peer");
    channel_->inbox[1 - side_].append(data);
    channel_->written[side_] += static_cast<std::int64_t>(data.size());
  }
  // Notified after the lock is released, so a woken reader can take the lock at once.
  channel_->changed.notify_all();
  return Result::Success();
}

Result MemoryTransport::Read(std::string& out, std::size_t max, Deadline deadline) {
  std::unique_lock<std::mutex> lock(channel_->lock);
  if (channel_->closed[side_]) return Result::Failure("not connected");
  std::string& inbox = channel_->inbox[side_];
  // Wakes on data, when either end closes, or at the deadline; a deadline already passed checks
  // once and returns.
  channel_->changed.wait_until(lock, deadline, [&] {
    return !inbox.empty() || channel_->closed[1 - side_] || channel_->closed[side_];
  });
  // Success with nothing appended means the deadline passed or an end closed with no data waiting.
  // Bytes the peer sent before closing are still delivered.
  const std::size_t n = std::min(max, inbox.size());
  out.append(inbox, 0, n);
  inbox.erase(0, n);
  return Result::Success();
}

bool MemoryTransport::IsOpen() {
  std::lock_guard<std::mutex> lock(channel_->lock);
  if (channel_->closed[side_]) return false;
  // After the peer closes, this end stays open while its inbox still holds bytes.
  return !channel_->closed[1 - side_] || !channel_->inbox[side_].empty();
}

void MemoryTransport::Close() {
  {
    std::lock_guard<std::mutex> lock(channel_->lock);
    channel_->closed[side_] = true;
    channel_->inbox[side_].clear();
  }
  // Wakes a reader on either side, since both wait on the same condition variable.
  channel_->changed.notify_all();
}

std::int64_t MemoryTransport::BytesWritten() const {
  std::lock_guard<std::mutex> lock(channel_->lock);
  return channel_->written[side_];
}

std::unique_ptr<ByteTransport> MemoryExchange::Connect() {
  std::lock_guard<std::mutex> lock(lock_);
  // A refused connect returns nullptr and is not counted.
  if (refusing_) return nullptr;
  auto [near, far] = MemoryTransport::Pair();
  waiting_.push_back(std::move(far));
  ++connections_;
  arrived_.notify_all();
  return std::move(near);
}

std::unique_ptr<MemoryTransport> MemoryExchange::Accept(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  // Returns nullptr when no end was queued within the timeout.
  if (!arrived_.wait_for(lock, timeout, [&] { return !waiting_.empty(); })) return nullptr;
  std::unique_ptr<MemoryTransport> far = std::move(waiting_.front());
  waiting_.pop_front();
  return far;
}

void MemoryExchange::SetRefusing(bool refusing) {
  std::lock_guard<std::mutex> lock(lock_);
  refusing_ = refusing;
}

int MemoryExchange::Connections() const {
  std::lock_guard<std::mutex> lock(lock_);
  return connections_;
}
