#pragma once
// Serial mode: a pseudo-terminal whose slave side the program opens as its
// serial device; everything written to it is recorded.

#include <atomic>
#include <string>

#include "sim_options.h"
#include "sim_report.h"

class PtyRecorder {
 public:
  PtyRecorder(const SimOptions& options, SimReport& report, std::atomic<bool>& stop);
  ~PtyRecorder();
  PtyRecorder(const PtyRecorder&) = delete;
  PtyRecorder& operator=(const PtyRecorder&) = delete;

  bool Open(std::string& error);
  const std::string& DevicePath() const { return path_; }
  void Run();

 private:
  const SimOptions& options_;
  SimReport& report_;
  std::atomic<bool>& stop_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the master never sees a hang-up between clients
  std::string path_;
};
