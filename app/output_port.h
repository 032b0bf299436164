#pragma once
// The seam between the cut pipeline and whatever carries its command text to
// a cutter (serial line, network, file port). The pipeline hands the whole
// text over in one call and learns whether it really arrived.

#include <string>
#include <utility>

enum class TDeliveryStatus {
  DS_Delivered,  // every byte was handed over
  DS_Canceled,   // the user stopped it; nothing or only part was sent
  DS_Failed,     // an error stopped it; reason says which
};

struct TDeliveryResult {
  TDeliveryStatus status = TDeliveryStatus::DS_Failed;
  std::string reason;  // empty when delivered

  bool Delivered() const { return status == TDeliveryStatus::DS_Delivered; }

  static TDeliveryResult Ok() { return {TDeliveryStatus::DS_Delivered, {}}; }
  static TDeliveryResult Canceled(std::string why = "canceled by the user") {
    return {TDeliveryStatus::DS_Canceled, std::move(why)};
  }
  static TDeliveryResult Failed(std::string why) { return {TDeliveryStatus::DS_Failed, std::move(why)}; }
};

// An opened output port. A partial transmission must come back as canceled
// or failed, never as delivered.
class TOutputPort {
 public:
  virtual ~TOutputPort() = default;
  // Sends text (8-bit bytes) and returns when it has been handed over or
  // when delivery has stopped.
  virtual TDeliveryResult send_message(const std::string& text) = 0;
};
