#pragma once
// A network peer that a test scripts byte by byte: listens on loopback (an
// ephemeral port), one connection at a time, and reads the link's blocks.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "comm/lan_block.h"
#include "settings/platform.h"
#include "comm/tcp_client.h"

using namespace std::chrono_literals;

class TScriptedPeer {
 public:
  using TClock = std::chrono::steady_clock;

  TScriptedPeer() {
    FListen = OpenSocket(AF_INET, SOCK_STREAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 4) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FConn.SetReadTimeout(50ms);
  }
  ~TScriptedPeer() { CloseListener(); }

  std::uint16_t Port() const { return FPort; }

  bool Accept(std::chrono::milliseconds limit = 5s) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    const int fd = AcceptConnection(FListen, nullptr, nullptr);
    if (fd < 0) return false;
    FConn.Adopt(fd);
    FPending.clear();
    return true;
  }
  void CloseConnection() { FConn.Disconnect(true); }
  void CloseListener() {
    if (FListen >= 0) ::close(FListen);
    FListen = -1;
  }

  void Send(const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(FConn.Write(bytes.data(), bytes.size(), 2s, nullptr, error)) << error;
  }
  void SendBlock(const TCmdRecord& rec, int size) { Send(rectostr(rec, size)); }

  // Bytes that arrive within limit (at least one, unless none come).
  std::string Read(std::chrono::milliseconds limit = 2s) {
    std::string out;
    Fill(1, limit);
    out.swap(FPending);
    return out;
  }

  // The next whole block from the link; the bytes skipped before it go to
  // before (answers, blanks).
  bool ReadBlock(TCmdRecord& rec, int& size, std::string* before = nullptr, std::chrono::milliseconds limit = 5s) {
    const auto until = TClock::now() + limit;
    for (;;) {
      std::size_t start = 0;
      while (start < FPending.size() && !IsBlockStartByte(static_cast<std::uint8_t>(FPending[start]))) ++start;
      if (before) *before += FPending.substr(0, start);
      FPending.erase(0, start);
      if (!FPending.empty()) {
        size = BlockSizeForMagic(static_cast<std::uint8_t>(FPending[0]));
        if (FPending.size() >= static_cast<std::size_t>(size)) {
          std::copy(FPending.begin(), FPending.begin() + size, rec.buffer.begin());
          FPending.erase(0, static_cast<std::size_t>(size));
          return true;
        }
      }
      if (TClock::now() >= until) return false;
      Fill(FPending.size() + 1, std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()));
    }
  }

 private:
  void Fill(std::size_t want, std::chrono::milliseconds limit) {
    const auto until = TClock::now() + limit;
    while (FPending.size() < want && TClock::now() < until) {
      std::string error;
      FConn.ReadWait(65536, nullptr, FPending, error);
      if (!FConn.Connected()) break;
    }
  }

  int FListen = -1;
  std::uint16_t FPort = 0;
  TTcpClient FConn;
  std::string FPending;
};

inline TCmdRecord DataBlock(const std::string& text, std::uint32_t addr, int* size) {
  TCmdRecord rec;
  const TLanBlockSize s = ChooseBlockSize(text.size());
  BuildDataBlock(rec, s, addr, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  *size = s.size;
  return rec;
}

