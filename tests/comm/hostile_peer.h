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

enum class THostileKind {
  Garbage,    // sends random bytes without pause and never reads
  EarlyAcks,  // sends 200 ACKs as soon as it is connected, then nothing; never reads
  AckFlood,   // sends ACKs without pause and never reads
  PacedAcks,  // sends one ACK every 5 ms whatever arrives; never reads
  BadBlocks,  // answers every block with a block of its own whose CRC is wrong
};

class THostilePeer {
 public:
  explicit THostilePeer(THostileKind kind, int receiveBuffer = 0) : FKind(kind) {
    FListen = OpenSocket(AF_INET, SOCK_STREAM);
    // A small receive window makes a peer that never reads stop the writer soon.
    if (receiveBuffer > 0) ::setsockopt(FListen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(FListen, 8) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Run(); });
  }
  ~THostilePeer() {
    FQuit.store(true);
    FThread.join();
    if (FConn >= 0) ::close(FConn);
    ::close(FListen);
  }
  THostilePeer(const THostilePeer&) = delete;
  THostilePeer& operator=(const THostilePeer&) = delete;

  std::uint16_t Port() const { return FPort; }
  int Connections() const { return FConnections.load(); }
  // How often the block with sequence number addr arrived whole (BadBlocks).
  int TimesReceived(std::uint32_t addr) const {
    std::lock_guard<std::mutex> lock(FSeenLock);
    const auto it = FSeen.find(addr);
    return it == FSeen.end() ? 0 : it->second;
  }

 private:
  void Run() {
    using namespace std::chrono_literals;
    auto lastPaced = std::chrono::steady_clock::now();
    while (!FQuit.load()) {
      pollfd p[2] = {{FListen, POLLIN, 0}, {FConn, POLLIN, 0}};
      const bool reads = FKind == THostileKind::BadBlocks;
      ::poll(p, FConn >= 0 && reads ? 2 : 1, 5);
      if (p[0].revents & POLLIN) Adopt(AcceptConnection(FListen, nullptr, nullptr));
      if (FConn < 0) continue;
      switch (FKind) {
        case THostileKind::Garbage: {
          char chunk[4096];
          for (char& c : chunk) c = static_cast<char>(NextRandom());
          SendSome(chunk, sizeof chunk);
          break;
        }
        case THostileKind::AckFlood: {
          const std::string acks(4096, static_cast<char>(kLanAck));
          SendSome(acks.data(), acks.size());
          break;
        }
        case THostileKind::PacedAcks:
          if (std::chrono::steady_clock::now() - lastPaced >= 5ms) {
            const char ack = static_cast<char>(kLanAck);
            SendSome(&ack, 1);
            lastPaced = std::chrono::steady_clock::now();
          }
          break;
        case THostileKind::EarlyAcks:
          break;
        case THostileKind::BadBlocks:
          if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) AnswerWithBadBlocks();
          break;
      }
    }
  }

  void Adopt(int fd) {
    if (fd < 0) return;
    if (FConn >= 0) ::close(FConn);
    FConn = fd;
    FPending.clear();
    FConnections.fetch_add(1);
    if (FKind == THostileKind::EarlyAcks) {
      const std::string acks(200, static_cast<char>(kLanAck));
      SendSome(acks.data(), acks.size());
    }
  }

  void SendSome(const char* data, std::size_t n) { (void)SendNoSignal(FConn, data, n, MSG_DONTWAIT); }

  void AnswerWithBadBlocks() {
    char buf[8192];
    const ssize_t n = ::recv(FConn, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return;
    FPending.append(buf, static_cast<std::size_t>(n));
    for (;;) {
      std::size_t start = 0;
      while (start < FPending.size() && !IsBlockStartByte(static_cast<std::uint8_t>(FPending[start])))
        ++start;
      FPending.erase(0, start);  // blanks before a resend
      if (FPending.empty()) return;
      const auto size = static_cast<std::size_t>(BlockSizeForMagic(static_cast<std::uint8_t>(FPending[0])));
      if (FPending.size() < size) return;
      TCmdRecord got;
      std::copy(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(size), got.buffer.begin());
      FPending.erase(0, size);
      {
        std::lock_guard<std::mutex> lock(FSeenLock);
        ++FSeen[got.addr()];
      }
      TCmdRecord bad;
      const std::string text = "answer";
      const TLanBlockSize badSize = ChooseBlockSize(text.size());
      BuildDataBlock(bad, badSize, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      bad.SetCrc(static_cast<std::uint16_t>(bad.crc() ^ 0x5A5A));
      SendSome(reinterpret_cast<const char*>(bad.buffer.data()), static_cast<std::size_t>(badSize.size));
    }
  }

  std::uint8_t NextRandom() {
    FRandom = FRandom * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint8_t>(FRandom >> 56);
  }

  const THostileKind FKind;
  int FListen = -1;
  int FConn = -1;  // the thread's own once started
  std::uint16_t FPort = 0;
  std::string FPending;
  std::uint64_t FRandom = 0x9E3779B97F4A7C15ULL;
  std::atomic<bool> FQuit{false};
  std::atomic<int> FConnections{0};
  mutable std::mutex FSeenLock;
  std::map<std::uint32_t, int> FSeen;
  std::thread FThread;
};
