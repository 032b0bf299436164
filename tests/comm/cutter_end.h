#pragma once
// The cutter's end of a serial line for tests that run over both kinds of
// line: a pseudo-terminal (PtyCutter, a real device the port opens) or an
// in-memory transport the port's line opener hands out.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "comm/serial/serial.h"
#include "comm/transport/memory_transport.h"
#include "support/eventually.h"
#include "tests/comm/pty_cutter.h"

class CutterEnd {
 public:
  virtual ~CutterEnd() = default;
  // The cutter sends bytes to the port.
  virtual void Send(const std::string& bytes) = 0;
  // Everything the port sent so far.
  virtual std::string Received() const = 0;
  virtual bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const = 0;
  // Called with everything received so far after each arrival; may Send.
  virtual void OnReceive(std::function<void(const std::string& all)> handler) = 0;
  // A port on this line.
  virtual std::unique_ptr<Serial> OpenPort() = 0;
};

class PtyEnd : public CutterEnd {
 public:
  void Send(const std::string& bytes) override { pty_.Send(bytes); }
  std::string Received() const override { return pty_.Received(); }
  bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const override {
    return pty_.WaitForBytes(n, timeout);
  }
  void OnReceive(std::function<void(const std::string& all)> handler) override {
    pty_.OnReceive(std::move(handler));
  }
  std::unique_ptr<Serial> OpenPort() override {
    return std::make_unique<Serial>(pty_.SlavePath(), 38400, ParityNone, 8, StopBits1, 20000, ThAuto, true,
                                    "");
  }

 private:
  PtyCutter pty_;
};

// Every open of the port's line is a new in-memory connection; the cutter
// serves the newest one on a thread of its own.
class MemoryCutter : public CutterEnd {
 public:
  MemoryCutter() : reader_([this] { Serve(); }) {}
  ~MemoryCutter() override {
    quit_.store(true);
    reader_.join();
  }

  void Send(const std::string& bytes) override {
    // The port's line may have been opened a moment ago: wait for it.
    Eventually([&] {
      std::lock_guard<std::mutex> lock(lock_);
      return line_ != nullptr;
    });
    std::lock_guard<std::mutex> lock(lock_);
    if (line_) line_->Write(bytes, DeadlineIn(std::chrono::seconds(2)), {});
  }
  std::string Received() const override {
    std::lock_guard<std::mutex> lock(lock_);
    return received_;
  }
  bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const override {
    return Eventually([&] { return Received().size() >= n; }, timeout);
  }
  void OnReceive(std::function<void(const std::string& all)> handler) override {
    std::lock_guard<std::mutex> lock(lock_);
    handler_ = std::move(handler);
  }
  std::unique_ptr<Serial> OpenPort() override {
    return std::make_unique<Serial>(
        "memory", 38400, ParityNone, 8, StopBits1, 20000, ThAuto, true, "",
        [this](const std::string&, std::int32_t, SerialFlowControl) {
          return ResultWith<std::unique_ptr<ByteTransport>>::Success(exchange_.Connect());
        });
  }

 private:
  void Serve() {
    while (!quit_.load()) {
      if (auto next = exchange_.Accept(std::chrono::milliseconds(1))) {
        std::lock_guard<std::mutex> lock(lock_);
        line_ = std::move(next);
      }
      std::string got;
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (line_) line_->Read(got, 4096, TransportClock::now());
      }
      if (got.empty()) continue;
      std::function<void(const std::string&)> handler;
      std::string all;
      {
        std::lock_guard<std::mutex> lock(lock_);
        received_ += got;
        all = received_;
        handler = handler_;
      }
      if (handler) handler(all);
    }
  }

  MemoryExchange exchange_;
  mutable std::mutex lock_;  // guards line_, received_ and handler_
  std::unique_ptr<MemoryTransport> line_;
  std::string received_;
  std::function<void(const std::string&)> handler_;
  std::atomic<bool> quit_{false};
  std::thread reader_;
};
