#pragma once
// A UDP socket of the test on 127.0.0.1 with a port of its own, for playing
// or querying a cutter on loopback.

#include <chrono>
#include <cstdint>
#include <string>

class LoopbackUdp {
 public:
  LoopbackUdp();  // throws std::runtime_error when no socket can be bound
  ~LoopbackUdp();
  LoopbackUdp(const LoopbackUdp&) = delete;
  LoopbackUdp& operator=(const LoopbackUdp&) = delete;

  std::uint16_t Port() const { return port_; }
  // Sends bytes as one datagram to port on 127.0.0.1.
  void SendTo(std::uint16_t port, const std::string& bytes) const;
  // One datagram within limit, with the port it came from.
  bool Receive(std::string& bytes, std::uint16_t& from, std::chrono::milliseconds limit) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};
