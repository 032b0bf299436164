#pragma once
// Serial mode: a pseudo-terminal whose slave side the program opens as its
// serial device; everything written to it is recorded.

#include <atomic>
#include <string>

#include "sim_options.h"
#include "sim_report.h"

class TPtyRecorder {
 public:
  TPtyRecorder(const TSimOptions& options, TSimReport& report, std::atomic<bool>& stop);
  ~TPtyRecorder();
  TPtyRecorder(const TPtyRecorder&) = delete;
  TPtyRecorder& operator=(const TPtyRecorder&) = delete;

  bool Open(std::string& error);
  const std::string& DevicePath() const { return FPath; }
  void Run();

 private:
  const TSimOptions& FOptions;
  TSimReport& FReport;
  std::atomic<bool>& FStop;
  int FMaster = -1;
  int FSlave = -1;  // kept open so the master never sees a hang-up between clients
  std::string FPath;
};
