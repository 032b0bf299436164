#pragma once
// TTcpClient: one TCP connection over POSIX sockets, as the network link
// needs it: connect with a time-out, write a buffer completely with a
// time-out, read only what has already arrived (never waiting), or wait a
// bounded time for bytes. Every wait also ends when the caller's keepGoing
// says so (cancel, exit, a disconnect elsewhere).
//
// Received bytes are taken from the socket into a bounded buffer, so that
// bytes which arrived before the peer closed the connection can still be
// read; the connection counts as connected until they are.
//
// Thread-safe: every operation holds the object's lock.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class TTcpClient {
 public:
  using TKeepGoing = std::function<bool()>;
  using TMs = std::chrono::milliseconds;

  TTcpClient() = default;
  ~TTcpClient();
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  // Closes any connection (its unread bytes are dropped) and connects to
  // host (dotted IPv4 or a name) on port. False with error on failure.
  bool Connect(const std::string& host, std::uint16_t port, TMs timeout, const TKeepGoing& keepGoing,
               std::string& error);
  // Whether the last Connect failed because the host refused the connection
  // (nobody listens on that port): trying again at once will not help.
  bool LastConnectRefused() const { return FLastConnectRefused.load(); }
  // Takes over a connected socket (a server's accepted connection).
  void Adopt(int fd);
  // Closes the connection; with notifyPeer the peer sees an orderly end,
  // otherwise a reset. Unread bytes are dropped.
  void Disconnect(bool notifyPeer = true);
  // Takes in what has arrived; true while the connection is open or
  // received bytes still wait to be read.
  bool Connected();

  // Writes all len bytes. False with error when the connection fails, the
  // time-out passes or keepGoing ends the wait; then some bytes may be sent.
  bool Write(const void* data, std::size_t len, TMs timeout, const TKeepGoing& keepGoing, std::string& error);
  // Up to max bytes that have already arrived, appended to out; never waits.
  // False with error on a connection error (bytes received before it are
  // still delivered).
  bool ReadUpTo(std::size_t max, std::string& out, std::string& error);
  // Waits up to ReadTimeout() for at least one byte, then as ReadUpTo.
  bool ReadWait(std::size_t max, const TKeepGoing& keepGoing, std::string& out, std::string& error);
  // Waits up to timeout until a byte can be read (true), without taking it.
  // Without a live connection it just sleeps for timeout.
  bool WaitReadable(TMs timeout);
  // Drops every byte that has arrived; returns how many.
  std::size_t Drain();

  TMs ReadTimeout() const;
  void SetReadTimeout(TMs timeout);

  // "address:port" of the far end, empty when not connected.
  std::string PeerText() const;

  // The most received bytes held before the socket is left to buffer more.
  static constexpr std::size_t kMaxBuffered = 64 * 1024;

 private:
  void CloseLocked(bool notifyPeer);
  // Moves arrived bytes from the socket into the buffer (up to its bound).
  bool PullLocked(std::string& error);
  std::size_t BufferedLocked() const { return FIn.size() - FInStart; }
  void TakeLocked(std::size_t max, std::string& out);

  mutable std::mutex FLock;
  std::atomic<bool> FLastConnectRefused{false};
  int FFd = -1;
  bool FPeerClosed = false;  // the peer ended the connection or it failed
  std::string FIn;           // received bytes from FInStart on
  std::size_t FInStart = 0;
  TMs FReadTimeout{1000};
};
