#pragma once
// The file port ("lpt..." names): the whole port name is the path of an
// existing file, opened for writing without creating it; a regular file is
// emptied first so the tail of an older, longer job cannot stay behind. Text
// is written as it is: no CR, no log line.

#include <string>

#include "comm/output_port.h"
#include "settings/stop_token.h"

class FilePort : public OutputPort {
 public:
  explicit FilePort(std::string name) : FName(std::move(name)) {}
  ~FilePort() override;
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  // Opens the file unless it is open; false with error (also logged).
  bool TryOpen(std::string& error);

  TPortKind Kind() const override { return PK_File; }
  const std::string& Name() const override { return FName; }
  TDeliveryResult Send(const std::string& text, TransferKind kind, orvex::stop_token stop = {},
                       const ProgressCallback& progress = {}) override;

 private:
  std::string FName;
  int FFile = -1;
};
