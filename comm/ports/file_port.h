#pragma once
// The file port ("lpt..." names): the whole port name is the path of an
// existing file, opened for writing without creating it. A regular file is
// replaced whole, as `cut --output` does, by everything sent to the port so
// far: a failure (a full disk) leaves the old file, never part of a job, and
// no tail of an older, longer job stays behind. A device or pipe is written
// through. Text is written as it is: no CR, no log line.

#include <string>

#include "comm/ports/output_port.h"
#include "settings/stop_token.h"

class FilePort : public OutputPort {
 public:
  explicit FilePort(std::string name) : name_(std::move(name)) {}
  ~FilePort() override;
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  PortKind Kind() const override { return PkFile; }
  Result Open() override;
  const std::string& Name() const override { return name_; }
  Result Send(const std::string& text, TransferKind kind, orvex::stop_token stop = {},
              const ProgressCallback& progress = {}) override;

 private:
  Result WriteThroughDevice(const std::string& text, const orvex::stop_token& stop);
  Result ReplaceRegularFile(const std::string& text);

  std::string name_;
  int file_ = -1;
  bool regular_ = false;  // a regular file: replaced, never written in place
  std::string sent_;      // what this port has written to a regular file so far
};
