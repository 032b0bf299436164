#pragma once
// A network cutter ("lan..."/"Lan..." names): the job goes straight to the
// block protocol of NetworkLink, in blocks of up to 4000 data bytes, each
// answered by the cutter before the next. There is no byte queue in between.
//
// A send after more than a second of quiet (reopenAfter), or after a send
// that failed or was canceled, goes over a fresh connection; sends closer
// together share one. The connection is closed when the port is destroyed.

#include <chrono>
#include <memory>
#include <string>

#include "comm/lan/network_link.h"
#include "comm/ports/output_port.h"
#include "settings/stop_token.h"

class NetworkCutterPort : public OutputPort {
 public:
  // Quiet time after which the next send opens a fresh connection.
  std::chrono::milliseconds reopenAfter{1000};

  NetworkCutterPort(std::string name, const LanTimings& timings = {}, LinkConnector connector = ConnectTcp);
  ~NetworkCutterPort() override;
  NetworkCutterPort(const NetworkCutterPort&) = delete;
  NetworkCutterPort& operator=(const NetworkCutterPort&) = delete;

  // Connects a new link to the host after the name's prefix (two attempts
  // 10 ms apart); failed with the reason (also logged).
  Result Open() override;
  // After a failed Open: whether waiting and trying again cannot help (the
  // name holds no valid address, or the host refused the connection).
  bool OpenFailureIsFinal() const { return finalFailure_; }

  PortKind Kind() const override { return PkLan; }
  const std::string& Name() const override { return name_; }
  Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop = {},
              const ProgressCallback& progress = {}) override;

  // The current link, or nullptr (for diagnosis and tests).
  NetworkLink* Link() const { return link_.get(); }

 private:
  using Clock = std::chrono::steady_clock;

  Result ConnectOnce();
  void Close();
  // Waits until the cutter has answered every block (or the link gave one
  // up) and says how the send ended.
  Result FinishSend(const orvex::stop_token& stop);

  std::string name_;
  LanTimings timings_;
  LinkConnector connector_;
  std::unique_ptr<NetworkLink> link_;
  Clock::time_point lastMessage_;
  bool finalFailure_ = false;
};
