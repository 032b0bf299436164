/*
 * Implements TcpTransport over non-blocking POSIX sockets. Connect resolves the host to an IPv4
 * address, starts a non-blocking connect and polls it in short slices so the deadline and the stop
 * are looked at often; Adopt takes a connected descriptor instead. Every public method takes lock_
 * and then calls the Locked helpers, which expect it held. Read and IsOpen move arrived bytes into
 * the bounded in_ buffer through PullLocked, and TakeLocked hands them out from inStart_, so bytes
 * received before the peer closed can still be read.
 */
#include "comm/transport/tcp_transport.h"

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

using Clock = std::chrono::steady_clock;
// The longest single poll wait, so a stop or a passed deadline is noticed within about 20 ms.
constexpr int kPollSliceMs = 20;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// Milliseconds left until deadline, at most one poll slice.
int SliceUntil(Deadline deadline) {
  // A deadline 7 ms away gives 7, one 500 ms away gives 20, and one already passed gives 0, so
  // poll returns at once.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs));
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void SetNoDelay(int fd) {
  // Blocks go out whole and answers are single bytes: never hold them back.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool Resolve(const std::string& host, std::uint16_t port, sockaddr_in& out, std::string& error) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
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
  // Only the first IPv4 result is used; the port was set above because the lookup is given no
  // service.
  out.sin_addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  ::freeaddrinfo(list);
  return true;
}

}  // namespace

TcpTransport::~TcpTransport() {
  std::lock_guard<std::mutex> lock(lock_);
  CloseLocked(true);
}

Result TcpTransport::Connect(const std::string& host, std::uint16_t port, Deadline deadline,
                             const orvex::stop_token& stop) {
  std::lock_guard<std::mutex> lock(lock_);
  // Any earlier connection and its unread bytes go first, so a failed Connect leaves the object
  // unconnected.
  CloseLocked(true);
  const std::string where = host + ":" + std::to_string(port);
  if (host.empty()) return Result::Failure("cannot connect: no host given");
  sockaddr_in address{};
  std::string error;
  if (!Resolve(host, port, address, error)) return Result::Failure(error);

  const int fd = OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) return Result::Failure("cannot connect to " + where + ": " + ErrnoText(errno));
  SetNonBlocking(fd);
  SetNoDelay(fd);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A connect still under way reports EINPROGRESS; result starts as ETIMEDOUT so that leaving the
  // loop at the deadline reports a time-out.
  int result = rc == 0 ? 0 : errno;
  if (rc != 0 && errno == EINPROGRESS) {
    result = ETIMEDOUT;
    for (;;) {
      if (stop.stop_requested()) {
        result = ECANCELED;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, SliceUntil(deadline));
      if (ready > 0) {
        socklen_t len = sizeof result;
        // Writability only means the attempt ended; SO_ERROR then holds 0 on success or the
        // reason, for example ECONNREFUSED.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) result = errno;
        break;
      }
      if (ready < 0 && errno != EINTR) {
        result = errno;
        break;
      }
      if (Clock::now() >= deadline) break;
    }
  }
  // Set by each attempt that reached connect; failing earlier (no host, no resolution, no socket)
  // leaves the previous value.
  lastConnectRefused_.store(result == ECONNREFUSED);
  if (result != 0) {
    ::close(fd);
    return Result::Failure("cannot connect to " + where + ": " +
                           (result == ECANCELED   ? std::string("stopped")
                            : result == ETIMEDOUT ? "timed out"
                                                  : ErrnoText(result)));
  }
  fd_ = fd;
  peerClosed_ = false;
  return Result::Success();
}

void TcpTransport::Adopt(int fd) {
  std::lock_guard<std::mutex> lock(lock_);
  CloseLocked(true);
  SetNonBlocking(fd);
  SetNoDelay(fd);
  fd_ = fd;
  peerClosed_ = false;
}

void TcpTransport::Disconnect(bool notifyPeer) {
  std::lock_guard<std::mutex> lock(lock_);
  CloseLocked(notifyPeer);
}

void TcpTransport::CloseLocked(bool notifyPeer) {
  if (fd_ >= 0) {
    if (!notifyPeer) {
      // SO_LINGER with a zero time makes close send a reset and drop unsent data instead of the
      // orderly end.
      linger abort{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd_);
  }
  fd_ = -1;
  peerClosed_ = false;
  in_.clear();
  inStart_ = 0;
}

bool TcpTransport::PullLocked(std::string& error) {
  if (fd_ < 0 || peerClosed_) return true;
  // Compacts once the consumed front is at least half of in_: with 40000 bytes held and 20000
  // already taken, those 20000 are erased and inStart_ returns to 0.
  if (inStart_ > 0 && inStart_ >= in_.size() / 2) {
    in_.erase(0, inStart_);
    inStart_ = 0;
  }
  char chunk[4096];
  // Beyond kMaxBuffered unread bytes the rest stays in the kernel, where TCP slows the peer.
  while (BufferedLocked() < kMaxBuffered) {
    const std::size_t room = std::min(sizeof chunk, kMaxBuffered - BufferedLocked());
    const ssize_t n = ::recv(fd_, chunk, room, MSG_DONTWAIT);
    if (n > 0) {
      in_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // recv returning 0 is the peer's orderly end; bytes already buffered stay readable.
    if (n == 0) {
      peerClosed_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    error = ErrnoText(errno);
    // A hard error counts as a closed peer, so later calls stop reading the socket.
    peerClosed_ = true;
    return false;
  }
  return true;
}

bool TcpTransport::IsOpen() {
  std::lock_guard<std::mutex> lock(lock_);
  if (fd_ < 0) return false;
  std::string ignored;
  PullLocked(ignored);
  // Open while the peer has not ended or while bytes it sent are still unread.
  return !peerClosed_ || BufferedLocked() > 0;
}

Result TcpTransport::Write(std::string_view data, Deadline deadline, const orvex::stop_token& stop,
                           std::chrono::milliseconds stall) {
  std::lock_guard<std::mutex> lock(lock_);
  if (fd_ < 0) return Result::Failure("not connected");
  std::size_t done = 0;
  auto lastProgress = Clock::now();
  while (done < data.size()) {
    const ssize_t n = SendNoSignal(fd_, data.data() + done, data.size() - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      bytesWritten_.fetch_add(n);
      lastProgress = Clock::now();
      continue;
    }
    // Only a full send buffer (EAGAIN, or nothing sent) reaches the stop, deadline and stall
    // checks and the wait for room.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Result::Failure(ErrnoText(errno));
    if (stop.stop_requested()) return Result::Failure("write stopped");
    if (Clock::now() >= deadline) return Result::Failure("write timed out");
    // The stall is timed from the last accepted byte, so a slow but moving peer is not cut off;
    // kTransportStalled tells it apart from a plain time-out.
    if (stall.count() > 0 && Clock::now() - lastProgress >= stall)
      return Result::Failure("write timed out", kTransportStalled);
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, SliceUntil(deadline));
  }
  return Result::Success();
}

void TcpTransport::TakeLocked(std::size_t max, std::string& out) {
  // Appends at most max unread bytes to out; once everything is taken the buffer restarts empty at
  // 0.
  const std::size_t n = std::min(max, BufferedLocked());
  out.append(in_, inStart_, n);
  inStart_ += n;
  if (inStart_ == in_.size()) {
    in_.clear();
    inStart_ = 0;
  }
}

Result TcpTransport::Read(std::string& out, std::size_t max, Deadline deadline) {
  std::lock_guard<std::mutex> lock(lock_);
  if (fd_ < 0) return Result::Failure("not connected");
  // The lock is held through the wait, so the descriptor cannot be closed under it.
  for (;;) {
    std::string error;
    // On a socket error the bytes already buffered are still handed out along with the failure.
    if (!PullLocked(error)) {
      TakeLocked(max, out);
      return Result::Failure(error);
    }
    // Ends with what is buffered, possibly nothing: an empty success means the deadline passed or
    // the peer closed.
    if (BufferedLocked() > 0 || peerClosed_ || Clock::now() >= deadline) break;
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, SliceUntil(deadline));
  }
  TakeLocked(max, out);
  return Result::Success();
}

std::string TcpTransport::PeerText() const {
  std::lock_guard<std::mutex> lock(lock_);
  if (fd_ < 0) return {};
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // An unconnected or failed socket gives the empty text.
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}
