#pragma once
// Answers the discovery query: a datagram of exactly "KOVA GET" on the query
// port gets the reply text, sent from the reply port back to the address and
// port it came from (and, with --file-notice, the "KOVA FILE" notice after
// it). Every other datagram is ignored. Nothing is ever sent anywhere else.

#include <atomic>
#include <string>

#include "sim_options.h"
#include "sim_report.h"

class TUdpResponder {
 public:
  TUdpResponder(const TSimOptions& options, TSimReport& report, std::atomic<bool>& stop);
  ~TUdpResponder();
  TUdpResponder(const TUdpResponder&) = delete;
  TUdpResponder& operator=(const TUdpResponder&) = delete;

  bool Open(std::string& error);
  int QueryPort() const { return FQueryPort; }
  int ReplyPort() const { return FReplyPort; }
  void Run();

  static constexpr const char* kQuery = "KOVA GET";
  static constexpr const char* kFileNotice = "KOVA FILE";

 private:
  const TSimOptions& FOptions;
  TSimReport& FReport;
  std::atomic<bool>& FStop;
  int FQuery = -1;
  int FReply = -1;
  int FQueryPort = 0;
  int FReplyPort = 0;
};
