#pragma once
// What the simulator tells its user: one line per event on standard output
// (flushed at once, so that a test reading the pipe sees it), and the
// received command stream in the output file.

#include <cstdio>
#include <mutex>
#include <string>

class SimReport {
 public:
  // Opens (and empties) outputPath; an empty path keeps nothing.
  explicit SimReport(const std::string& outputPath);
  ~SimReport();
  SimReport(const SimReport&) = delete;
  SimReport& operator=(const SimReport&) = delete;

  bool OutputOk() const { return outputOk_; }
  // One event line.
  void Line(const std::string& text);
  // Received command bytes, written through at once.
  void Data(const void* bytes, std::size_t len);

 private:
  std::mutex lock_;
  std::FILE* output_ = nullptr;
  bool outputOk_ = true;
};
