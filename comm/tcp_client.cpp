/*
 * Keeps one non-blocking IPv4 TCP socket behind FLock and holds received bytes in FIn, read from
 * FInStart on. PullLocked moves bytes from the socket into FIn up to kMaxBuffered and notes an end
 * or error in FPeerClosed. TakeLocked then hands bytes out, so ReadUpTo, ReadWait, Connected and
 * Drain all go through that pair. Waits are poll calls of at most kPollSliceMs, so keepGoing and
 * the deadline are checked again at least every 20 ms. CloseLocked resets the socket, the buffer
 * and the peer flag together.
 */
#include "comm/tcp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "settings/platform.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kPollSliceMs = 20;

std::string ErrnoText(int error) { return std::strerror(error); }

// An empty keepGoing means keep going.
bool KeepGoing(const TTcpClient::TKeepGoing& keepGoing) { return !keepGoing || keepGoing(); }

// Milliseconds left until deadline, at most one poll slice.
int SliceUntil(TClock::time_point deadline) {
  // Example: 7 ms left gives 7, 500 ms left gives 20, and a passed deadline gives 0, so poll only
  // looks and returns.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs));
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

void SetNoDelay(int fd) {
  // Blocks go out whole and answers are single bytes: never hold them back.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool Resolve(const std::string& host, std::uint16_t port, sockaddr_in& out, std::string& error) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  // A dotted address needs no lookup. Only names go to getaddrinfo, limited to IPv4 so that
  // ai_addr can be read as a sockaddr_in.
  if (::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0 || !list) {
    error = "cannot resolve host " + host + ": " + ::gai_strerror(rc);
    return false;
  }
  // The first address in the list is the one used.
  out.sin_addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  ::freeaddrinfo(list);
  return true;
}

}  // namespace

TTcpClient::~TTcpClient() {
  std::lock_guard<std::mutex> lock(FLock);
  CloseLocked(true);
}

bool TTcpClient::Connect(const std::string& host, std::uint16_t port, TMs timeout, const TKeepGoing& keepGoing,
                         std::string& error) {
  std::lock_guard<std::mutex> lock(FLock);
  // Any earlier connection is closed first, in order, so its unread bytes are gone even when this
  // attempt fails.
  CloseLocked(true);
  const std::string where = host + ":" + std::to_string(port);
  if (host.empty()) {
    error = "cannot connect: no host given";
    return false;
  }
  sockaddr_in address{};
  if (!Resolve(host, port, address, error)) return false;

  const int fd = OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) {
    error = "cannot connect to " + where + ": " + ErrnoText(errno);
    return false;
  }
  SetNonBlocking(fd);
  SetNoDelay(fd);
  // A non-blocking connect normally returns EINPROGRESS. The loop below waits for the socket to
  // become writable, which marks the end of the attempt whether it succeeded or failed.
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int result = rc == 0 ? 0 : errno;
  if (rc != 0 && errno == EINPROGRESS) {
    const auto deadline = TClock::now() + timeout;
    // Preset so that leaving the loop on the deadline reports a time-out.
    result = ETIMEDOUT;
    for (;;) {
      if (!KeepGoing(keepGoing)) {
        result = ECANCELED;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, SliceUntil(deadline));
      if (ready > 0) {
        socklen_t len = sizeof result;
        // Writable does not mean connected: SO_ERROR holds the outcome of the attempt, 0 on
        // success.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) result = errno;
        break;
      }
      if (ready < 0 && errno != EINTR) {
        result = errno;
        break;
      }
      if (TClock::now() >= deadline) break;
    }
  }
  // Only attempts that reach connect set this. An empty host, a failed lookup or a failed socket
  // leaves the previous value.
  FLastConnectRefused.store(result == ECONNREFUSED);
  if (result != 0) {
    ::close(fd);
    error = "cannot connect to " + where + ": " +
            (result == ECANCELED ? std::string("stopped") : result == ETIMEDOUT ? "timed out" : ErrnoText(result));
    return false;
  }
  FFd = fd;
  FPeerClosed = false;
  return true;
}

void TTcpClient::Adopt(int fd) {
  std::lock_guard<std::mutex> lock(FLock);
  CloseLocked(true);
  // An accepted socket gets the same settings as a connected one, because every read and write
  // here relies on non-blocking calls.
  SetNonBlocking(fd);
  SetNoDelay(fd);
  FFd = fd;
  FPeerClosed = false;
}

void TTcpClient::Disconnect(bool notifyPeer) {
  std::lock_guard<std::mutex> lock(FLock);
  CloseLocked(notifyPeer);
}

void TTcpClient::CloseLocked(bool notifyPeer) {
  if (FFd >= 0) {
    if (!notifyPeer) {
      // Linger on with a zero time makes close discard unsent data and send a reset instead of an
      // orderly end.
      linger abort{1, 0};
      ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(FFd);
  }
  FFd = -1;
  FPeerClosed = false;
  FIn.clear();
  FInStart = 0;
}

bool TTcpClient::PullLocked(std::string& error) {
  if (FFd < 0 || FPeerClosed) return true;
  // The consumed front is erased once it is at least half the string. For example, 1000 bytes with
  // FInStart 600 become 400 bytes starting at 0. Waiting until then keeps the copying in
  // proportion to the bytes read.
  if (FInStart > 0 && FInStart >= FIn.size() / 2) {
    FIn.erase(0, FInStart);
    FInStart = 0;
  }
  char chunk[4096];
  while (BufferedLocked() < kMaxBuffered) {
    // room keeps the buffer at kMaxBuffered or less; further bytes stay in the socket for a later
    // pull.
    const std::size_t room = std::min(sizeof chunk, kMaxBuffered - BufferedLocked());
    const ssize_t n = ::recv(FFd, chunk, room, MSG_DONTWAIT);
    if (n > 0) {
      FIn.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      // recv returning 0 is the peer's orderly end; bytes already in FIn can still be read.
      FPeerClosed = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    error = ErrnoText(errno);
    // A hard error is treated like an end: later pulls return at once, and the buffered bytes can
    // still be taken.
    FPeerClosed = true;
    return false;
  }
  return true;
}

bool TTcpClient::Connected() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFd < 0) return false;
  std::string ignored;
  PullLocked(ignored);
  // A peer that has closed still counts as connected while bytes it sent wait in FIn.
  return !FPeerClosed || BufferedLocked() > 0;
}

bool TTcpClient::Write(const void* data, std::size_t len, TMs timeout, const TKeepGoing& keepGoing,
                       std::string& error) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFd < 0) {
    error = "not connected";
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  const auto deadline = TClock::now() + timeout;
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = SendNoSignal(FFd, bytes + done, len - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = ErrnoText(errno);
      return false;
    }
    // On a full send buffer the stop and the deadline are checked, then poll waits at most one
    // slice for room. Its result is not needed, because the loop simply tries to send again.
    if (!KeepGoing(keepGoing)) {
      error = "write stopped";
      return false;
    }
    if (TClock::now() >= deadline) {
      error = "write timed out";
      return false;
    }
    pollfd p{FFd, POLLOUT, 0};
    ::poll(&p, 1, SliceUntil(deadline));
  }
  return true;
}

void TTcpClient::TakeLocked(std::size_t max, std::string& out) {
  const std::size_t n = std::min(max, BufferedLocked());
  // Example: FIn of 10 bytes with FInStart 4 and max 100 appends 6 bytes; FInStart reaches 10 and
  // the buffer is emptied.
  out.append(FIn, FInStart, n);
  FInStart += n;
  if (FInStart == FIn.size()) {
    FIn.clear();
    FInStart = 0;
  }
}

bool TTcpClient::ReadUpTo(std::size_t max, std::string& out, std::string& error) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFd < 0) {
    error = "not connected";
    return false;
  }
  const bool ok = PullLocked(error);
  TakeLocked(max, out);
  return ok;
}

bool TTcpClient::ReadWait(std::size_t max, const TKeepGoing& keepGoing, std::string& out, std::string& error) {
  std::unique_lock<std::mutex> lock(FLock);
  if (FFd < 0) {
    error = "not connected";
    return false;
  }
  const auto deadline = TClock::now() + FReadTimeout;
  for (;;) {
    if (!PullLocked(error)) {
      // An error still hands over the bytes received before it.
      TakeLocked(max, out);
      return false;
    }
    // A time-out, a stop or a closed peer all end with true, possibly with nothing appended. Only
    // a connection error returns false.
    if (BufferedLocked() > 0 || FPeerClosed || TClock::now() >= deadline || !KeepGoing(keepGoing)) break;
    pollfd p{FFd, POLLIN, 0};
    ::poll(&p, 1, SliceUntil(deadline));
  }
  TakeLocked(max, out);
  return true;
}

bool TTcpClient::WaitReadable(TMs timeout) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Bytes already buffered count as readable without touching the socket.
    if (BufferedLocked() > 0) return true;
    if (FFd >= 0 && !FPeerClosed) fd = FFd;
    if (fd >= 0) {
      // Polling under the lock keeps the descriptor from being closed meanwhile.
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
      // Any other outcome (a poll error, or readiness without POLLIN such as a hang-up) falls
      // through to the sleep below.
      if (ready > 0 && (p.revents & POLLIN)) return true;
      if (ready == 0) return false;
    }
  }
  // No connection, or one that has ended: nothing to wait for but time.
  std::this_thread::sleep_for(timeout);
  return false;
}

std::size_t TTcpClient::Drain() {
  std::lock_guard<std::mutex> lock(FLock);
  std::size_t dropped = 0;
  std::string ignored;
  // A peer that keeps sending cannot hold the caller here: a bounded number of rounds.
  for (int round = 0; round < 16; ++round) {
    PullLocked(ignored);
    const std::size_t n = BufferedLocked();
    dropped += n;
    FIn.clear();
    FInStart = 0;
    // A round that filled the buffer to its bound may have left more in the socket, so another
    // round follows. For example, 100 KiB waiting is taken as 64 KiB and then 36 KiB. The 16-round
    // limit caps one call at 1 MiB.
    if (n < kMaxBuffered) break;
  }
  return dropped;
}

TTcpClient::TMs TTcpClient::ReadTimeout() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FReadTimeout;
}

void TTcpClient::SetReadTimeout(TMs timeout) {
  std::lock_guard<std::mutex> lock(FLock);
  // A negative time-out becomes zero, which makes ReadWait pull once and return.
  FReadTimeout = timeout < TMs::zero() ? TMs::zero() : timeout;
}

std::string TTcpClient::PeerText() const {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFd < 0) return {};
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // The result is empty when getpeername fails; only IPv4 peers are formatted.
  if (::getpeername(FFd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}
