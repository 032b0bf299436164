#pragma once
// Misbehaving cutters on loopback for the network link's tests. Each accepts
// every connection the link makes (an ephemeral port), serves the newest one
// on its own thread and does one thing wrong.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "comm/lan/lan_block.h"
#include "settings/platform.h"

enum class HostileKind {
  Garbage,    // sends random bytes without pause and never reads
  EarlyAcks,  // sends 200 ACKs as soon as it is connected, then nothing; never reads
  AckFlood,   // sends ACKs without pause and never reads
  PacedAcks,  // sends one ACK every 5 ms whatever arrives; never reads
  BadBlocks,  // answers every block with a block of its own whose CRC is wrong
};

class HostilePeer {
 public:
  explicit HostilePeer(HostileKind kind, int receiveBuffer = 0) : kind_(kind) {
    listen_ = OpenSocket(AF_INET, SOCK_STREAM);
    // A small receive window makes a peer that never reads stop the writer soon.
    if (receiveBuffer > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~HostilePeer() {
    quit_.store(true);
    thread_.join();
    if (conn_ >= 0) ::close(conn_);
    ::close(listen_);
  }
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  std::uint16_t Port() const { return port_; }
  int Connections() const { return connections_.load(); }
  // How often the block with sequence number addr arrived whole (BadBlocks).
  int TimesReceived(std::uint32_t addr) const {
    std::lock_guard<std::mutex> lock(seenLock_);
    const auto it = seen_.find(addr);
    return it == seen_.end() ? 0 : it->second;
  }

 private:
  void Run() {
    using namespace std::chrono_literals;
    auto lastPaced = std::chrono::steady_clock::now();
    while (!quit_.load()) {
      pollfd p[2] = {{listen_, POLLIN, 0}, {conn_, POLLIN, 0}};
      const bool reads = kind_ == HostileKind::BadBlocks;
      ::poll(p, conn_ >= 0 && reads ? 2 : 1, 5);
      if (p[0].revents & POLLIN) Adopt(AcceptConnection(listen_, nullptr, nullptr));
      if (conn_ < 0) continue;
      switch (kind_) {
        case HostileKind::Garbage: {
          char chunk[4096];
          for (char& c : chunk) c = static_cast<char>(NextRandom());
          SendSome(chunk, sizeof chunk);
          break;
        }
        case HostileKind::AckFlood: {
          const std::string acks(4096, static_cast<char>(kLanAck));
          SendSome(acks.data(), acks.size());
          break;
        }
        case HostileKind::PacedAcks:
          if (std::chrono::steady_clock::now() - lastPaced >= 5ms) {
            const char ack = static_cast<char>(kLanAck);
            SendSome(&ack, 1);
            lastPaced = std::chrono::steady_clock::now();
          }
          break;
        case HostileKind::EarlyAcks:
          break;
        case HostileKind::BadBlocks:
          if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) AnswerWithBadBlocks();
          break;
      }
    }
  }

  void Adopt(int fd) {
    if (fd < 0) return;
    if (conn_ >= 0) ::close(conn_);
    conn_ = fd;
    pending_.clear();
    connections_.fetch_add(1);
    if (kind_ == HostileKind::EarlyAcks) {
      const std::string acks(200, static_cast<char>(kLanAck));
      SendSome(acks.data(), acks.size());
    }
  }

  void SendSome(const char* data, std::size_t n) { (void)SendNoSignal(conn_, data, n, MSG_DONTWAIT); }

  void AnswerWithBadBlocks() {
    char buf[8192];
    const ssize_t n = ::recv(conn_, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return;
    pending_.append(buf, static_cast<std::size_t>(n));
    for (;;) {
      std::size_t start = 0;
      while (start < pending_.size() && !IsBlockStartByte(static_cast<std::uint8_t>(pending_[start])))
        ++start;
      pending_.erase(0, start);  // blanks before a resend
      if (pending_.empty()) return;
      const auto size = static_cast<std::size_t>(BlockSizeForMagic(static_cast<std::uint8_t>(pending_[0])));
      if (pending_.size() < size) return;
      CmdRecord got;
      std::copy(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size), got.buffer.begin());
      pending_.erase(0, size);
      {
        std::lock_guard<std::mutex> lock(seenLock_);
        ++seen_[got.Addr()];
      }
      CmdRecord bad;
      const std::string text = "answer";
      const LanBlockSize badSize = ChooseBlockSize(text.size());
      BuildDataBlock(bad, badSize, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      bad.SetCrc(static_cast<std::uint16_t>(bad.Crc() ^ 0x5A5A));
      SendSome(reinterpret_cast<const char*>(bad.buffer.data()), static_cast<std::size_t>(badSize.size));
    }
  }

  std::uint8_t NextRandom() {
    random_ = random_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint8_t>(random_ >> 56);
  }

  const HostileKind kind_;
  int listen_ = -1;
  int conn_ = -1;  // the thread's own once started
  std::uint16_t port_ = 0;
  std::string pending_;
  std::uint64_t random_ = 0x9E3779B97F4A7C15ULL;
  std::atomic<bool> quit_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex seenLock_;
  std::map<std::uint32_t, int> seen_;
  std::thread thread_;
};
