#pragma once
// TcpTransport: one TCP connection over POSIX sockets: connect with a
// time-out, write a buffer whole by a deadline, read what has arrived (or
// wait a bounded time for it). Also the connection a server accepted
// (Adopt), for the cutter simulator and the tests' peers.
//
// Received bytes are taken from the socket into a bounded buffer, so that
// bytes which arrived before the peer closed the connection can still be
// read; the transport counts as open until they are.
//
// Thread-safe: every operation holds the object's lock.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "comm/transport/byte_transport.h"

class TcpTransport : public ByteTransport {
 public:
  TcpTransport() = default;
  ~TcpTransport() override;
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  // Closes any connection (its unread bytes are dropped) and connects to
  // host (dotted IPv4 or a name) on port, giving up at the deadline or on a
  // stop. Failed with the reason otherwise.
  Result Connect(const std::string& host, std::uint16_t port, Deadline deadline,
                 const orvex::stop_token& stop);
  // Whether the last Connect failed because the host refused the connection
  // (nobody listens on that port): trying again at once will not help.
  bool LastConnectRefused() const { return lastConnectRefused_.load(); }
  // Takes over a connected socket (a server's accepted connection).
  void Adopt(int fd);
  // Closes the connection; with notifyPeer the peer sees an orderly end,
  // otherwise a reset. Unread bytes are dropped.
  void Disconnect(bool notifyPeer);

  Result Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
               std::chrono::milliseconds stall = std::chrono::milliseconds(0)) override;
  Result Read(std::string& out, std::size_t max, Deadline deadline) override;
  bool IsOpen() override;
  void Close() override { Disconnect(true); }
  void Abort() override { Disconnect(false); }
  std::int64_t BytesWritten() const override { return bytesWritten_.load(); }

  // "address:port" of the far end, empty when not connected.
  std::string PeerText() const;

  // The most received bytes held before the socket is left to buffer more.
  static constexpr std::size_t kMaxBuffered = 64 * 1024;

 private:
  void CloseLocked(bool notifyPeer);
  // Moves arrived bytes from the socket into the buffer (up to its bound).
  bool PullLocked(std::string& error);
  std::size_t BufferedLocked() const { return in_.size() - inStart_; }
  void TakeLocked(std::size_t max, std::string& out);

  mutable std::mutex lock_;
  std::atomic<bool> lastConnectRefused_{false};
  std::atomic<std::int64_t> bytesWritten_{0};
  int fd_ = -1;
  bool peerClosed_ = false;  // the peer ended the connection or it failed
  std::string in_;           // received bytes from inStart_ on
  std::size_t inStart_ = 0;
};
