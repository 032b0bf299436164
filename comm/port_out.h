#pragma once
// TPortOut: the one object through which the program talks to a cutter. The
// port name says what kind of connection it is (the first three characters,
// in any letter case):
//
//   "lpt..."           a file port: the name is the path of an existing file,
//                      opened for writing; messages are written to it as
//                      they are (no CR, no log line)
//   "lan..."/"Lan..."  a network port: the network link (NetworkLink) to
//                      the host after the prefix, port 23 or ":port"
//   "none", "keiner"   a null port (exact names): every byte is dropped
//   anything else      a serial device path, e.g. /dev/cu.usbmodem1411
//
// A serial port is TSerial unchanged. A network port keeps TSerial's queues,
// worker thread and idle timer but moves the bytes to and from the link; it
// connects in its constructor, closes when the idle timer runs out and
// reconnects on the next activity; a message sent after more than
// ReopenTimeout of quiet goes over a fresh connection. A file port has
// neither queues in use nor a worker thread.
//
// send_message reports delivered only when every byte reached the file, the
// serial line or (network) was acknowledged by the cutter.
//
// Threads: as TSerial (construct, use and destroy on the user-interface
// thread; the worker thread only runs read and write passes).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/serial.h"
#include "comm/network_link.h"

// The kinds of port a name can stand for.
enum TPortKind { PK_Serial, PK_Lan, PK_File, PK_Null };

// The kind of port the router makes of name.
TPortKind PortKindOf(const std::string& name);

class TPortOut : public TSerial {
 public:
  // ports is the port name; the rest as for TSerial. lanTimings are the
  // network link's waits (tests shorten them). A file that cannot be opened
  // or a host that cannot be reached leaves OpenOk() false and openerror
  // saying why; nothing is thrown.
  TPortOut(const std::string& ports, std::int32_t baud, TParity Parity, std::int32_t Databits, TStopBits StopBits,
           std::int32_t BufferSize, THandshake Handshake, bool ismmc, const std::string& devicename,
           const TLanTimings& lanTimings = {});
  ~TPortOut() override;

  // --- device operations --------------------------------------------------------
  // File port: opens the file when it is not open yet (so a waiting caller
  // can retry). Network port: connects a new link (two attempts 10 ms
  // apart). Serial port: TSerial's.
  void open_port() override;
  bool read_comm() override;
  void SetReadTimeout(double x) override;
  bool write_comm() override;
  void close_port() override;
  void SetFifoControlRegister() override {}
  void SetTimeout() override {}
  void wait_txempty() override;

  // --- request and response ---------------------------------------------------------
  std::string get_response(std::int32_t len) override;
  std::string GetResponseRetry(std::int32_t len) override;
  TDeliveryResult send_message(const std::string& message) override;
  std::string send_response(const std::string& message, std::int32_t len) override;
  std::string SendResponseRetry(const std::string& msg, std::int32_t len) override;
  void wait_transmit() override;

  // --- what kind of port ---------------------------------------------------------
  TPortKind Kind() const { return FKind; }
  bool lan() const { return FKind == PK_Lan; }
  bool lpt() const { return FKind == PK_File; }
  // The network link, or nullptr (for tests and diagnosis).
  NetworkLink* sock() const { return Fsock.get(); }

  // Quiet time (a day fraction) after which a network link is closed and
  // opened afresh before the next message; 1 s.
  double ReopenTimeout;
  // A SendResponseRetry is running.
  std::atomic<bool> sendbusy{false};

 private:
  using TClock = std::chrono::steady_clock;

  // File port: opens Fport for writing; false with openerror set.
  bool OpenFile();
  TDeliveryResult WriteFile(const std::string& message);
  void ConnectLan();
  bool ConnectOnce(std::string& error);
  bool LanReadPass();
  bool LanWritePass();
  // After the queue has gone out: waits until the cutter has answered every
  // block (or the link gave one up) and says how the send ended.
  TDeliveryResult FinishLanSend();
  void MarkReply(const std::string& reply);

  TPortKind FKind;
  TLanTimings FLanTimings;
  TClock::time_point lastmsg;
  // Socket read time-out in ms set after a connect.
  std::int32_t lasttimeout = 1000;
  std::unique_ptr<NetworkLink> Fsock;
  int Fstrm = -1;  // descriptor of a file port's file
};
