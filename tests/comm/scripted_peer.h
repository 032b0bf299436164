/*
 * Plays the far end of a network link in a test. In Tcp mode it listens on a loopback port that
 * the system picks; in Memory mode it hands out in-memory transports through its MemoryExchange.
 * Connector() gives the link the matching way in, and Accept() takes one connection into conn_.
 * Send and SendBlock write to that connection, while Read and ReadBlock pull its bytes into the
 * shared pending_ buffer through Fill, so Accept must succeed first. DataBlock builds a data block
 * of the size ChooseBlockSize picks for the text.
 */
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

class ScriptedPeer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ScriptedPeer(TestWire wire = TestWire::Tcp) : wire_(wire) {
    // Memory mode needs no socket, so listen_ stays -1 and port_ stays 0.
    if (wire == TestWire::Memory) return;
    listen_ = OpenSocket(AF_INET, SOCK_STREAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A zeroed sockaddr_in has port 0, so the system chooses a free port; the backlog is 4.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    // getsockname reads back the port the system chose, which is how tests learn it through
    // Port().
    port_ = ntohs(a.sin_port);
  }
  ~ScriptedPeer() { CloseListener(); }

  std::uint16_t Port() const { return port_; }
  // How a link reaches this peer: TCP to Port(), or the exchange's memory ends.
  LinkConnector Connector() {
    if (wire_ == TestWire::Tcp) return ConnectTcp;
    // The host, port, deadline and stop token are ignored. A null transport from the exchange, as
    // after CloseListener set it refusing, is reported as a refused connection.
    return [this](const std::string&, std::uint16_t, Deadline, const orvex::stop_token&) {
      LinkConnection c;
      c.transport = exchange_.Connect();
      c.refused = !c.transport;
      if (c.refused) c.result = Result::Failure("cannot connect: refused");
      return c;
    };
  }

  bool Accept(std::chrono::milliseconds limit = 5s) {
    // Bytes left over from an earlier connection must not leak into the reads of this one.
    pending_.clear();
    if (wire_ == TestWire::Memory) {
      conn_ = exchange_.Accept(limit);
      return conn_ != nullptr;
    }
    pollfd p{listen_, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both report no connection.
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    const int fd = AcceptConnection(listen_, nullptr, nullptr);
    if (fd < 0) return false;
    auto tcp = std::make_unique<TcpTransport>();
    tcp->Adopt(fd);
    conn_ = std::move(tcp);
    return true;
  }
  void CloseConnection() {
    if (conn_) conn_->Close();
  }
  void CloseListener() {
    // Refusing the exchange is the memory counterpart of closing the listening socket; both are
    // done whatever the wire, so neither mode takes new connections afterwards.
    exchange_.SetRefusing(true);
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
  }

  void Send(const std::string& bytes) {
    // ASSERT_TRUE in a void function returns from Send only, and the calling test goes on unless
    // it checks for a fatal failure.
    ASSERT_TRUE(conn_);
    const Result sent = conn_->Write(bytes, DeadlineIn(2s), {});
    ASSERT_TRUE(sent.IsOk()) << sent.message;
  }
  void SendBlock(const CmdRecord& rec, int size) { Send(RecToStr(rec, size)); }

  // Bytes that arrive within limit (at least one, unless none come).
  std::string Read(std::chrono::milliseconds limit = 2s) {
    std::string out;
    // Fill waits only until one byte is present; then all pending bytes are handed out, so one
    // call may return several writes at once, or an empty string on timeout.
    Fill(1, limit);
    out.swap(pending_);
    return out;
  }

  // The next whole block from the link; the bytes skipped before it go to
  // before (answers, blanks).
  bool ReadBlock(CmdRecord& rec, int& size, std::string* before = nullptr,
                 std::chrono::milliseconds limit = 5s) {
    const auto until = Clock::now() + limit;
    for (;;) {
      std::size_t start = 0;
      // Bytes that cannot begin a block are skipped. For example, if two answer bytes precede a
      // block start, start ends at 2 and those two bytes go to before.
      while (start < pending_.size() && !IsBlockStartByte(static_cast<std::uint8_t>(pending_[start])))
        ++start;
      if (before) *before += pending_.substr(0, start);
      pending_.erase(0, start);
      if (!pending_.empty()) {
        size = BlockSizeForMagic(static_cast<std::uint8_t>(pending_[0]));
        // A partial block stays in pending_ until enough bytes arrive; size is already set even if
        // the call later returns false.
        if (pending_.size() >= static_cast<std::size_t>(size)) {
          std::copy(pending_.begin(), pending_.begin() + size, rec.buffer.begin());
          pending_.erase(0, static_cast<std::size_t>(size));
          return true;
        }
      }
      if (Clock::now() >= until) return false;
      // Asking for one byte more than is held makes Fill wait for new data instead of returning at
      // once.
      Fill(pending_.size() + 1, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    }
  }

 private:
  void Fill(std::size_t want, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (conn_ && pending_.size() < want && Clock::now() < until) {
      // Each read waits at most 50 ms, so the overall deadline or a closed connection is noticed
      // soon.
      conn_->Read(pending_, 65536, std::min(until, DeadlineIn(50ms)));
      // A closed connection ends the wait early instead of spinning until the deadline.
      if (!conn_->IsOpen()) break;
    }
  }

  const TestWire wire_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  MemoryExchange exchange_;
  std::unique_ptr<ByteTransport> conn_;
  std::string pending_;
};

inline CmdRecord DataBlock(const std::string& text, std::uint32_t addr, int* size) {
  CmdRecord rec;
  const LanBlockSize s = ChooseBlockSize(text.size());
  BuildDataBlock(rec, s, addr, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  *size = s.size;
  return rec;
}
