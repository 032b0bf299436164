/*
 * Wraps socket, accept, send, pipe and executable-path calls so that every descriptor they return
 * is closed on exec and sends report a vanished peer as an error rather than a signal. Linux sets
 * these atomically through SOCK_CLOEXEC, accept4, MSG_NOSIGNAL and pipe2. macOS creates the
 * descriptor first and then passes it through Configured, which adds FD_CLOEXEC and, for sockets,
 * SO_NOSIGPIPE. When configuring fails, Configured closes the descriptor and returns -1 with the
 * original errno.
 */
#include "settings/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#elif !defined(__linux__)
#error "settings/platform.cpp has forms for Linux and macOS only"
#endif

namespace {

// The macOS form of the Linux flags: close-on-exec set after the descriptor
// exists (macOS has no atomic form; a program started by another thread in
// between would inherit it), and SIGPIPE switched off on the socket itself.
[[maybe_unused]] int Configured(int fd, bool isSocket) {
  // A failed creation call's -1 passes straight through, so its errno reaches the caller
  // untouched.
  if (fd < 0) return fd;
  // The existing descriptor flags are read first so that adding FD_CLOEXEC keeps them.
  const int flags = ::fcntl(fd, F_GETFD);
  bool ok = flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
#if defined(__APPLE__)
  const int on = 1;
  if (ok && isSocket) ok = ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
#else
  (void)isSocket;
#endif
  if (ok) return fd;
  // close may overwrite errno; saving it makes the caller see the fcntl or setsockopt error
  // instead.
  const int why = errno;
  ::close(fd);
  errno = why;
  return -1;
}

}  // namespace

int OpenSocket(int domain, int type) {
#if defined(__linux__)
  return ::socket(domain, type | SOCK_CLOEXEC, 0);
#else
  return Configured(::socket(domain, type, 0), true);
#endif
}

int AcceptConnection(int listener, sockaddr* peer, socklen_t* length) {
#if defined(__linux__)
  return ::accept4(listener, peer, length, SOCK_CLOEXEC);
#else
  return Configured(::accept(listener, peer, length), true);
#endif
}

ssize_t SendNoSignal(int socket, const void* data, std::size_t length, int flags) {
#if defined(__linux__)
  return ::send(socket, data, length, flags | MSG_NOSIGNAL);
#else
  return ::send(socket, data, length, flags);  // the socket carries SO_NOSIGPIPE
#endif
}

bool OpenPipe(int ends[2]) {
#if defined(__linux__)
  return ::pipe2(ends, O_CLOEXEC) == 0;
#else
  if (::pipe(ends) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    // Configured has already closed the end it failed on, so only the other end is still open
    // here.
    if (Configured(ends[i], false) < 0) {  // closed that end
      const int why = errno;
      ::close(ends[1 - i]);
      errno = why;
      return false;
    }
  }
  return true;
#endif
}

std::string RunningProgramPath() {
  std::error_code error;
#if defined(__linux__)
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
#else
  std::uint32_t size = 0;
  // With a null buffer the call fails but stores the length needed, terminator included, in size.
  _NSGetExecutablePath(nullptr, &size);  // asks for the size
  std::string path(size, '\0');
  if (size == 0 || _NSGetExecutablePath(path.data(), &size) != 0) return "";
  // The written path can be shorter than the buffer; cutting at the first NUL drops the unused
  // tail.
  path.resize(path.find('\0'));
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  // If the path cannot be resolved, the unresolved path is returned rather than an empty one.
  return error ? path : resolved.string();
#endif
}

std::vector<std::string> SerialDevicePatterns() {
#if defined(__linux__)
  return {"cu.usbmodem*", "ttyACM*", "ttyUSB*"};
#else
  return {"cu.usbmodem*"};
#endif
}
