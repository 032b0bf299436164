#pragma once
// A pseudo-terminal pair for serial tests: the port under test opens the
// slave side as its device, the test plays the cutter on the master side.
// A reader thread records every byte the cutter receives with its arrival
// time and can answer requests.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"

class PtyCutter {
 public:
  using Clock = std::chrono::steady_clock;

  PtyCutter() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) throw std::runtime_error("posix_openpt failed");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("grantpt/unlockpt failed");
    const char* name = ptsname(master_);
    if (!name) throw std::runtime_error("ptsname failed");
    slavePath_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] { ReadLoop(); });
  }

  ~PtyCutter() { Unplug(); }

  PtyCutter(const PtyCutter&) = delete;
  PtyCutter& operator=(const PtyCutter&) = delete;

  const std::string& SlavePath() const { return slavePath_; }

  // The cutter sends bytes to the port.
  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The cutter stops reading (a frozen device) or starts again: while it
  // does not read, the line fills up and the port's writes make no progress.
  void StopReading() { paused_.store(true); }
  void ResumeReading() { paused_.store(false); }

  // Pulls the plug: the port's next read or write fails.
  void Unplug() {
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    CloseMaster();
  }

  // Called with everything received so far after each arrival (on the reader
  // thread); may Send an answer.
  void OnReceive(std::function<void(const std::string& all)> handler) {
    std::lock_guard<std::mutex> lock(lock_);
    onReceive_ = std::move(handler);
  }

  std::string Received() const {
    std::lock_guard<std::mutex> lock(lock_);
    std::string all;
    for (const auto& piece : pieces_) all += piece.bytes;
    return all;
  }

  // The received bytes grouped into bursts separated by at least gap of silence.
  std::vector<std::string> Bursts(std::chrono::milliseconds gap) const {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<std::string> bursts;
    Clock::time_point last{};
    for (const auto& piece : pieces_) {
      if (bursts.empty() || piece.when - last >= gap) bursts.emplace_back();
      bursts.back() += piece.bytes;
      last = piece.when;
    }
    return bursts;
  }

  // Waits until at least n bytes have arrived; false after timeout.
  bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const {
    return Eventually([&] { return Received().size() >= n; }, timeout);
  }

 private:
  struct Piece {
    Clock::time_point when;
    std::string bytes;
  };

  void ReadLoop() {
    char buf[4096];
    while (!stop_.load()) {
      if (paused_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        // No slave open (EIO) or nothing yet: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      std::function<void(const std::string&)> handler;
      std::string all;
      {
        std::lock_guard<std::mutex> lock(lock_);
        pieces_.push_back({Clock::now(), std::string(buf, static_cast<std::size_t>(n))});
        handler = onReceive_;
        if (handler)
          for (const auto& piece : pieces_) all += piece.bytes;
      }
      if (handler) handler(all);
    }
  }

  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  int master_ = -1;
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  mutable std::mutex lock_;
  std::vector<Piece> pieces_;
  std::function<void(const std::string&)> onReceive_;
  std::thread reader_;
};
