#include "sim_report.h"

TSimReport::TSimReport(const std::string& outputPath) {
  if (outputPath.empty()) return;
  FOutput = std::fopen(outputPath.c_str(), "wb");
  FOutputOk = FOutput != nullptr;
}

TSimReport::~TSimReport() {
  if (FOutput) std::fclose(FOutput);
}

void TSimReport::Line(const std::string& text) {
  std::lock_guard<std::mutex> lock(FLock);
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void TSimReport::Data(const void* bytes, std::size_t len) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FOutput || len == 0) return;
  std::fwrite(bytes, 1, len, FOutput);
  std::fflush(FOutput);
}
