/*
 * Writes event lines to standard output and received bytes to an optional output file, both under
 * one mutex, so lines from different threads never interleave.
 */
#include "sim_report.h"

SimReport::SimReport(const std::string& outputPath) {
  if (outputPath.empty()) return;
  output_ = std::fopen(outputPath.c_str(), "wb");
  outputOk_ = output_ != nullptr;
}

SimReport::~SimReport() {
  if (output_) std::fclose(output_);
}

void SimReport::Line(const std::string& text) {
  std::lock_guard<std::mutex> lock(lock_);
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void SimReport::Data(const void* bytes, std::size_t len) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!output_ || len == 0) return;
  std::fwrite(bytes, 1, len, output_);
  std::fflush(output_);
}
