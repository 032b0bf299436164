// The network connection's socket as the system hands it out: a program
// started meanwhile does not keep the connection open after we close it,
// and a cutter that goes away in the middle of a send is an error, not the
// end of the process (SIGPIPE).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "comm/transport/tcp_transport.h"
#include "settings/platform.h"

extern char** environ;

namespace {

using Ms = std::chrono::milliseconds;

// A listening socket on 127.0.0.1, on a free port.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = OpenSocket(AF_INET, SOCK_STREAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }
  int Accept() const { return AcceptConnection(fd_, nullptr, nullptr); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// True when fd reports end of data (the other side closed) within timeout.
bool SeesEndOfData(int fd, Ms timeout) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, 0) == 0;
}

bool Connect(TcpTransport& client, const LoopbackListener& listener) {
  const Result connected = client.Connect("127.0.0.1", listener.Port(), DeadlineIn(Ms(2000)), {});
  EXPECT_TRUE(connected.IsOk()) << connected.message;
  return connected.IsOk();
}

TEST(SocketPlatform, AProgramStartedWhileConnectedDoesNotKeepTheConnectionOpen) {
  LoopbackListener listener;
  TcpTransport client;
  ASSERT_TRUE(Connect(client, listener));
  const int cutterSide = listener.Accept();
  ASSERT_GE(cutterSide, 0);

  // A long-lived child: had it inherited the socket, the cutter would see no
  // end of the connection until the child exits.
  pid_t child = 0;
  std::vector<char*> argv{const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv.data(), environ), 0);
  client.Disconnect(true);
  EXPECT_TRUE(SeesEndOfData(cutterSide, Ms(5000))) << "the child kept the connection open";

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(cutterSide);
}

TEST(SocketPlatform, ACutterClosingInTheMiddleOfASendIsAnErrorNotASignal) {
  // The default action of SIGPIPE ends the process: a send that raised it
  // would end this test program.
  struct sigaction previous {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &byDefault, &previous);

  LoopbackListener listener;
  TcpTransport client;
  ASSERT_TRUE(Connect(client, listener));
  const int cutterSide = listener.Accept();
  ASSERT_GE(cutterSide, 0);
  ::close(cutterSide);  // with nothing read: the next data is answered by a reset

  const std::string block(4012, ' ');
  std::string error;
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) {
    const Result written = client.Write(block, DeadlineIn(Ms(2000)), {});
    failed = !written.IsOk();
    error = written.message;
    if (!failed) ::usleep(5000);  // let the reset arrive
  }
  EXPECT_TRUE(failed) << "writes to a closed peer kept succeeding";
  EXPECT_FALSE(error.empty());

  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
