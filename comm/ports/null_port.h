#pragma once
// The null port ("none", "keiner"): opens at once and drops every byte; the
// send is logged as a serial send is.

#include <string>

#include "comm/ports/output_port.h"
#include "settings/stop_token.h"

class NullPort : public OutputPort {
 public:
  explicit NullPort(std::string name) : name_(std::move(name)) {}

  PortKind Kind() const override { return PkNull; }
  Result Open() override { return Result::Success(); }
  const std::string& Name() const override { return name_; }
  Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop = {},
              const ProgressCallback& progress = {}) override;

 private:
  std::string name_;
};
