#pragma once
// Answers the discovery query: a datagram of exactly "KOVA GET" on the query
// port gets the reply text, sent from the reply port back to the address and
// port it came from (and, with --file-notice, the "KOVA FILE" notice after
// it). Every other datagram is ignored. Nothing is ever sent anywhere else.

#include <atomic>
#include <string>

#include "sim_options.h"
#include "sim_report.h"

class UdpResponder {
 public:
  UdpResponder(const SimOptions& options, SimReport& report, std::atomic<bool>& stop);
  ~UdpResponder();
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  bool Open(std::string& error);
  int QueryPort() const { return queryPort_; }
  int ReplyPort() const { return replyPort_; }
  void Run();

  static constexpr const char* kQuery = "KOVA GET";
  static constexpr const char* kFileNotice = "KOVA FILE";

 private:
  const SimOptions& options_;
  SimReport& report_;
  std::atomic<bool>& stop_;
  int query_ = -1;
  int reply_ = -1;
  int queryPort_ = 0;
  int replyPort_ = 0;
};
