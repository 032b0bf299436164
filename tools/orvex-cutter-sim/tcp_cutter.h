#pragma once
// The cutter's side of the network block protocol: accepts one connection
// at a time, gathers blocks, checks their CRC, answers ACK or NAK, skips
// duplicates and writes the data of new blocks to the report's output. Faults
// can be injected (see SimOptions).
//
// Sequence numbers: a connection whose first block is number 0 starts a new
// numbering (the program opens a new link per connection); otherwise the
// numbering goes on across connections, so a block resent after a
// reconnect is recognised as a duplicate.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "comm/lan/lan_block.h"
#include "comm/transport/tcp_transport.h"
#include "sim_options.h"
#include "sim_report.h"

class TcpCutter {
 public:
  TcpCutter(const SimOptions& options, SimReport& report, std::atomic<bool>& stop);
  ~TcpCutter();
  TcpCutter(const TcpCutter&) = delete;
  TcpCutter& operator=(const TcpCutter&) = delete;

  // Binds and listens; false with error on failure.
  bool Listen(std::string& error);
  int Port() const { return port_; }
  // Serves connections until stop is set (or a job has arrived with --exit-after-job).
  void Run();

 private:
  // Per connection.
  struct Connection {
    TcpTransport link;
    std::string peer;
    CmdRecord rec;
    int size = 0;  // size of the block being gathered; 0 between blocks
    int got = 0;
    bool firstBlock = true;
    std::chrono::steady_clock::time_point lastByte;
    // The block of our own (--send-block) and its answers.
    CmdRecord own;
    int ownSize = 0;
    bool awaiting = false;
    int ownSent = 0;
    int ownNaks = 0;
  };

  void Serve(Connection& c);
  // One byte from the client; false when the connection must end.
  bool Feed(Connection& c, std::uint8_t b);
  // A complete block; false when the connection must end.
  bool HandleBlock(Connection& c);
  void Answer(Connection& c, std::uint8_t answer);
  void SendOwnBlock(Connection& c);

  const SimOptions& options_;
  SimReport& report_;
  std::atomic<bool>& stop_;
  int listen_ = -1;
  int port_ = 0;

  std::uint32_t nextRecv_ = 0;
  std::int64_t accepted_ = 0;
  int naksGiven_ = 0;
  bool dropped_ = false;
  bool jobData_ = false;  // the current connection brought new data
};
