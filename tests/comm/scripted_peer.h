#pragma once
// A network peer that a test scripts byte by byte, one connection at a time,
// reading the link's blocks: either on loopback (an ephemeral port, real TCP)
// or on in-memory transports handed out by a MemoryExchange (Memory()).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "comm/lan/lan_block.h"
#include "comm/lan/network_link.h"
#include "comm/transport/memory_transport.h"
#include "comm/transport/tcp_transport.h"
#include "settings/platform.h"

using namespace std::chrono_literals;

// Which transport a link test runs over.
enum class TestWire { Tcp, Memory };

class TScriptedPeer {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TScriptedPeer(TestWire wire = TestWire::Tcp) : FWire(wire) {
    if (wire == TestWire::Memory) return;
    FListen = OpenSocket(AF_INET, SOCK_STREAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 4) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
  }
  ~TScriptedPeer() { CloseListener(); }

  std::uint16_t Port() const { return FPort; }
  // How a link reaches this peer: TCP to Port(), or the exchange's memory ends.
  LinkConnector Connector() {
    if (FWire == TestWire::Tcp) return ConnectTcp;
    return [this](const std::string&, std::uint16_t, Deadline, const orvex::stop_token&) {
      LinkConnection c;
      c.transport = FExchange.Connect();
      c.refused = !c.transport;
      if (c.refused) c.result = Result::Failure("cannot connect: refused");
      return c;
    };
  }

  bool Accept(std::chrono::milliseconds limit = 5s) {
    FPending.clear();
    if (FWire == TestWire::Memory) {
      FConn = FExchange.Accept(limit);
      return FConn != nullptr;
    }
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    const int fd = AcceptConnection(FListen, nullptr, nullptr);
    if (fd < 0) return false;
    auto tcp = std::make_unique<TcpTransport>();
    tcp->Adopt(fd);
    FConn = std::move(tcp);
    return true;
  }
  void CloseConnection() {
    if (FConn) FConn->Close();
  }
  void CloseListener() {
    FExchange.SetRefusing(true);
    if (FListen >= 0) ::close(FListen);
    FListen = -1;
  }

  void Send(const std::string& bytes) {
    ASSERT_TRUE(FConn);
    const Result sent = FConn->Write(bytes, DeadlineIn(2s), {});
    ASSERT_TRUE(sent.IsOk()) << sent.message;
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
  bool ReadBlock(TCmdRecord& rec, int& size, std::string* before = nullptr,
                 std::chrono::milliseconds limit = 5s) {
    const auto until = TClock::now() + limit;
    for (;;) {
      std::size_t start = 0;
      while (start < FPending.size() && !IsBlockStartByte(static_cast<std::uint8_t>(FPending[start])))
        ++start;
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
    while (FConn && FPending.size() < want && TClock::now() < until) {
      FConn->Read(FPending, 65536, std::min(until, DeadlineIn(50ms)));
      if (!FConn->IsOpen()) break;
    }
  }

  const TestWire FWire;
  int FListen = -1;
  std::uint16_t FPort = 0;
  MemoryExchange FExchange;
  std::unique_ptr<ByteTransport> FConn;
  std::string FPending;
};

inline TCmdRecord DataBlock(const std::string& text, std::uint32_t addr, int* size) {
  TCmdRecord rec;
  const TLanBlockSize s = ChooseBlockSize(text.size());
  BuildDataBlock(rec, s, addr, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  *size = s.size;
  return rec;
}
