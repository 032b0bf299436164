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

class TPtyCutter {
 public:
  using TClock = std::chrono::steady_clock;

  TPtyCutter() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0) throw std::runtime_error("posix_openpt failed");
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) throw std::runtime_error("grantpt/unlockpt failed");
    const char* name = ptsname(FMaster);
    if (!name) throw std::runtime_error("ptsname failed");
    FSlavePath = name;
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    FReader = std::thread([this] { ReadLoop(); });
  }

  ~TPtyCutter() { Unplug(); }

  TPtyCutter(const TPtyCutter&) = delete;
  TPtyCutter& operator=(const TPtyCutter&) = delete;

  const std::string& SlavePath() const { return FSlavePath; }

  // The cutter sends bytes to the port.
  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(FMaster, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The cutter stops reading (a frozen device) or starts again: while it
  // does not read, the line fills up and the port's writes make no progress.
  void StopReading() { FPaused.store(true); }
  void ResumeReading() { FPaused.store(false); }

  // Pulls the plug: the port's next read or write fails.
  void Unplug() {
    FStop.store(true);
    if (FReader.joinable()) FReader.join();
    CloseMaster();
  }

  // Called with everything received so far after each arrival (on the reader
  // thread); may Send an answer.
  void OnReceive(std::function<void(const std::string& all)> handler) {
    std::lock_guard<std::mutex> lock(FLock);
    FOnReceive = std::move(handler);
  }

  std::string Received() const {
    std::lock_guard<std::mutex> lock(FLock);
    std::string all;
    for (const auto& piece : FPieces) all += piece.bytes;
    return all;
  }

  // The received bytes grouped into bursts separated by at least gap of silence.
  std::vector<std::string> Bursts(std::chrono::milliseconds gap) const {
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<std::string> bursts;
    TClock::time_point last{};
    for (const auto& piece : FPieces) {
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
  struct TPiece {
    TClock::time_point when;
    std::string bytes;
  };

  void ReadLoop() {
    char buf[4096];
    while (!FStop.load()) {
      if (FPaused.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd p{FMaster, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = ::read(FMaster, buf, sizeof buf);
      if (n <= 0) {
        // No slave open (EIO) or nothing yet: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      std::function<void(const std::string&)> handler;
      std::string all;
      {
        std::lock_guard<std::mutex> lock(FLock);
        FPieces.push_back({TClock::now(), std::string(buf, static_cast<std::size_t>(n))});
        handler = FOnReceive;
        if (handler)
          for (const auto& piece : FPieces) all += piece.bytes;
      }
      if (handler) handler(all);
    }
  }

  void CloseMaster() {
    if (FMaster >= 0) ::close(FMaster);
    FMaster = -1;
  }

  int FMaster = -1;
  std::string FSlavePath;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FPaused{false};
  mutable std::mutex FLock;
  std::vector<TPiece> FPieces;
  std::function<void(const std::string&)> FOnReceive;
  std::thread FReader;
};
