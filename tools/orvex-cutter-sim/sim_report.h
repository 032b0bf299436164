#pragma once
// What the simulator tells its user: one line per event on standard output
// (flushed at once, so that a test reading the pipe sees it), and the
// received command stream in the output file.

#include <cstdio>
#include <mutex>
#include <string>

class TSimReport {
 public:
  // Opens (and empties) outputPath; an empty path keeps nothing.
  explicit TSimReport(const std::string& outputPath);
  ~TSimReport();
  TSimReport(const TSimReport&) = delete;
  TSimReport& operator=(const TSimReport&) = delete;

  bool OutputOk() const { return FOutputOk; }
  // One event line.
  void Line(const std::string& text);
  // Received command bytes, written through at once.
  void Data(const void* bytes, std::size_t len);

 private:
  std::mutex FLock;
  std::FILE* FOutput = nullptr;
  bool FOutputOk = true;
};
