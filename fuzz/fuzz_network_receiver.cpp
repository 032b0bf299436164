// The network link's receiving state machine on arbitrary bytes from the
// peer. The fuzzer plays the cutter, on an in-memory transport and on a
// loopback connection: it sends the input up to the end of the first block
// it announces, lets the link's protocol thread run its passes and compares
// the link's answer with the reference verdict:
// - a good data block: one ACK, and its data handed on;
// - a good block of another command: no answer, nothing queued;
// - a bad CRC or length: one NAK, nothing queued;
// - no complete block: no answer, nothing queued.
//
// Inputs whose first byte is odd also play the cutter's answers to a block
// the link sends: the rest of the input comes back after the block, and
// then nothing (on this connection or any the link opens to resend). The
// send must end by itself, be reported delivered only when the answers held
// an ACK, and write the block at most six times.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/lan/network_link.h"
#include "comm/transport/memory_transport.h"
#include "comm/transport/tcp_transport.h"
#include "fuzz_input_file.h"
#include "lan_reference.h"
#include "settings/platform.h"

namespace {

using namespace std::chrono_literals;

class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = OpenSocket(AF_INET, SOCK_STREAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      FuzzFailure("no loopback listener");
    port_ = ntohs(a.sin_port);
  }
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  int Accept() const { return AcceptConnection(fd_, nullptr, nullptr); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

LanTimings SenderTimings() {
  LanTimings t;
  t.oneSecond = std::chrono::duration<double>(0.005);  // 4 ms to answer a small block
  t.timerInterval = std::chrono::hours(1);
  t.retryPause = 0ms;
  t.disconnectWait = 0ms;
  t.connectTimeout = 2000ms;
  t.writeTimeout = 2000ms;
  t.connectAttempts = 1;
  return t;
}

// Plays the cutter for the sender check: answers the first block on the
// first connection with answers, accepts every later connection silently,
// and counts the blocks the link writes on all of them.
class AnsweringPeer {
 public:
  AnsweringPeer(const LoopbackListener& listener, std::string answers)
      : listener_(listener), answers_(std::move(answers)), thread_([this] { Run(); }) {}
  ~AnsweringPeer() {
    quit_.store(true);
    thread_.join();
    for (const int fd : connections_) ::close(fd);
  }
  int BlocksWritten() const { return blocks_.load(); }

 private:
  void Run() {
    std::vector<std::string> seen;
    bool answered = false;
    while (!quit_.load()) {
      pollfd p{listener_.fd(), POLLIN, 0};
      if (::poll(&p, 1, 1) > 0) {
        const int fd = listener_.Accept();
        if (fd >= 0) {
          connections_.push_back(fd);
          seen.emplace_back();
        }
      }
      for (std::size_t c = 0; c < connections_.size(); ++c) {
        char buf[8192];
        const ssize_t n = ::recv(connections_[c], buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) continue;
        seen[c].append(buf, static_cast<std::size_t>(n));
        // Every block the link writes starts with its size code and the two below it.
        std::size_t at = 0;
        int blocks = 0;
        while ((at = seen[c].find("\xF0\xEF\xEE", at)) != std::string::npos) ++blocks, at += 3;
        blockCounts_.resize(connections_.size());
        blocks_.fetch_add(blocks - blockCounts_[c]);
        blockCounts_[c] = blocks;
        if (c == 0 && !answered && seen[0].size() >= 80) {
          answered = true;
          for (std::size_t done = 0; done < answers_.size();) {
            const ssize_t sent =
                SendNoSignal(connections_[0], answers_.data() + done, answers_.size() - done, 0);
            if (sent <= 0) break;
            done += static_cast<std::size_t>(sent);
          }
        }
      }
    }
  }

  const LoopbackListener& listener_;
  const std::string answers_;
  std::vector<int> connections_;
  std::vector<int> blockCounts_;
  std::atomic<int> blocks_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

void CheckSender(const LoopbackListener& listener, const std::uint8_t* data, std::size_t size) {
  const std::string answers(reinterpret_cast<const char*>(data), size);
  AnsweringPeer peer(listener, answers);
  auto link = std::make_unique<NetworkLink>(SenderTimings());
  link->SetHost("127.0.0.1");
  link->SetPort(listener.port());
  if (!link->Connect().IsOk()) FuzzFailure("cannot connect to the loopback listener");
  Result result = link->PostIt("PU0,0;PD100,0;");
  if (result.IsOk()) result = link->WaitIdle(20s);
  link->Disconnect(false);
  link.reset();
  if (result.IsOk() && answers.find(static_cast<char>(kLanAck)) == std::string::npos)
    FuzzFailure("a block was reported delivered without an ACK");
  if (result.message.find(" within ") != std::string::npos) FuzzFailure("the send did not end by itself");
  if (peer.BlocksWritten() > NetworkLink::kMaxRetries + 1)
    FuzzFailure("the block was written " + std::to_string(peer.BlocksWritten()) + " times");
}

LanTimings Timings() {
  LanTimings t;
  t.timerInterval = 1ms;  // the protocol thread looks at once
  t.disconnectWait = 0ms;
  t.connectTimeout = 2000ms;
  t.writeTimeout = 2000ms;
  t.connectAttempts = 1;
  return t;
}

// Bytes the link has sent back so far, waiting up to limit for the first.
std::string Answers(ByteTransport& peer, std::chrono::milliseconds limit) {
  std::string out;
  peer.Read(out, 1 << 16, DeadlineIn(limit));
  return out;
}

enum class Wire { Memory, Loopback };

// Plays the cutter over wire: sends the first `sent` bytes and returns the
// link's answers and what it handed on.
void RunReceiver(Wire wire, const std::uint8_t* data, std::size_t sent, bool answerExpected,
                 std::string& answers, std::string& handedOn) {
  static const LoopbackListener listener;
  MemoryExchange exchange;
  LinkConnector connector = ConnectTcp;
  if (wire == Wire::Memory)
    connector = [&exchange](const std::string&, std::uint16_t, Deadline, const orvex::stop_token&) {
      LinkConnection c;
      c.transport = exchange.Connect();
      return c;
    };
  auto link = std::make_unique<NetworkLink>(Timings(), connector);
  link->SetHost("127.0.0.1");
  link->SetPort(listener.port());
  std::mutex handedLock;
  link->SetPeerDataHandler([&](const std::string& d) {
    std::lock_guard<std::mutex> lock(handedLock);
    handedOn += d;
  });
  if (!link->Connect().IsOk()) FuzzFailure("cannot connect the link");
  std::unique_ptr<ByteTransport> peer;
  if (wire == Wire::Memory) {
    peer = exchange.Accept(2s);
  } else {
    const int fd = listener.Accept();
    if (fd >= 0) {
      auto tcp = std::make_unique<TcpTransport>();
      tcp->Adopt(fd);
      peer = std::move(tcp);
    }
  }
  if (!peer) FuzzFailure("accept failed");
  if (!peer->Write(std::string_view(reinterpret_cast<const char*>(data), sent), DeadlineIn(2s), {}).IsOk())
    FuzzFailure("cannot send to the link");

  if (answerExpected) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (answers.empty() && std::chrono::steady_clock::now() < until) answers += Answers(*peer, 100ms);
  } else {
    // Give the link its passes over everything sent; nothing may come back.
    answers = Answers(*peer, 10ms);
  }
  link->Disconnect(false);
  link.reset();
  peer->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reference: where the first block starts and what it deserves.
  std::size_t start = 0;
  while (start < size && ReferenceBlockSize(data[start]) == 0) ++start;
  const std::size_t blockSize = start < size ? static_cast<std::size_t>(ReferenceBlockSize(data[start])) : 0;
  const bool complete = blockSize > 0 && size - start >= blockSize;
  const std::size_t sent = complete ? start + blockSize : size;
  const std::uint8_t* block = data + start;
  std::string expectedAnswer, expectedData;
  if (complete) {
    const ReferenceVerdict verdict = ReferenceCheck(block, blockSize);
    if (verdict != ReferenceVerdict::Good) {
      expectedAnswer = std::string(1, static_cast<char>(kLanNak));
    } else if (block[3] == P32Data) {
      expectedAnswer = std::string(1, static_cast<char>(kLanAck));
      expectedData.assign(reinterpret_cast<const char*>(block) + 12,
                          static_cast<std::size_t>(block[4] | (block[5] << 8)));
    }
  }

  for (const Wire wire : {Wire::Memory, Wire::Loopback}) {
    std::string answers, handedOn;
    RunReceiver(wire, data, sent, !expectedAnswer.empty(), answers, handedOn);
    if (answers != expectedAnswer)
      FuzzFailure("the link answered " + std::to_string(answers.size()) + " bytes, not the reference answer");
    if (handedOn != expectedData) FuzzFailure("the link handed on other data than the block held");
  }
  static const LoopbackListener senderListener;
  if (size > 0 && (data[0] & 1) != 0) CheckSender(senderListener, data + 1, size - 1);
  return 0;
}
