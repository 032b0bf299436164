#pragma once
// What differs between the systems the program is built for (Linux and
// macOS), in one place. Everything else calls these and no system-specific
// form (scripts/check-portability.sh fails the tests when one appears
// elsewhere):
// - sockets and pipes that a started program does not inherit;
// - sends on a socket whose peer has gone that fail with EPIPE instead of
//   ending the process with SIGPIPE;
// - the path of the running program, for the files that lie beside it;
// - the names USB serial cutters appear under in /dev.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// socket(domain, type, 0), closed on exec and raising no SIGPIPE when sent
// on (with SendNoSignal). -1 with errno set when it fails.
int OpenSocket(int domain, int type);
// accept() on listener, with the same properties as OpenSocket's sockets.
int AcceptConnection(int listener, sockaddr* peer, socklen_t* length);
// send() that reports a peer that has gone as -1 with errno EPIPE (or
// ECONNRESET) instead of raising SIGPIPE, on a socket from OpenSocket or
// AcceptConnection. flags are send()'s.
ssize_t SendNoSignal(int socket, const void* data, std::size_t length, int flags);
// pipe(), both ends closed on exec. False with errno set when it fails.
bool OpenPipe(int ends[2]);

// The running program's file, absolute and with links resolved; empty when
// the system cannot say.
std::string RunningProgramPath();

// Shell patterns for the names in /dev that USB serial cutters appear under:
// the modem names of macOS everywhere, and on Linux also its CDC-ACM and
// USB-serial names.
std::vector<std::string> SerialDevicePatterns();
