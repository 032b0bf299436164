// Reading a vertex file of 1,000,000 records (about 96 MB) into memory.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "job/vertex_file.h"

namespace {

constexpr int kRecords = 1'000'000;

// Paths of 50 vertices, alternating straight lines and curves.
std::string WriteJob() {
  // The process id in the name keeps two benchmark processes running at once from writing the same
  // file, and trunc starts each run from an empty file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orvex-bench-vertex-" + std::to_string(::getpid()) + ".tmp");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  ExtendedPoint last{};
  for (int i = 0; i < kRecords; ++i) {
    VertexRecord r;
    r.vnum = i % 50;
    r.anch = {static_cast<long double>(i % 1000), static_cast<long double>(i / 1000)};
    r.prev = last;
    // Odd vertex numbers take the previous and current anchors as control points, which makes a
    // straight line. Even ones take offset points, which makes a curve: for i = 2 the right point
    // is last + (0.5, 2).
    r.right = r.vnum % 2 ? last : ExtendedPoint{last.x + 0.5L, last.y + 2};
    r.left = r.vnum % 2 ? r.anch : ExtendedPoint{r.anch.x - 0.5L, r.anch.y - 2};
    r.color = 0xFF0000FF;
    last = r.anch;
    const VertexRecordBytes bytes = EncodeVertexRecord(r);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return file.string();
}

void BM_ReadVertexFile(benchmark::State& state) {
  const std::string file = WriteJob();
  VertexRecords list;
  for (auto _ : state) {
    // The same list is passed on every iteration, and only its size after the last read is checked
    // below.
    ReadVertexFile(list, file);
    benchmark::DoNotOptimize(list.data());
  }
  // The file is removed before the count check, so a run that skips with an error leaves no file
  // behind either.
  std::filesystem::remove(file);
  if (list.size() != static_cast<std::size_t>(kRecords)) state.SkipWithError("wrong record count");
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kRecords * static_cast<std::int64_t>(kVertexRecordSize));
}
BENCHMARK(BM_ReadVertexFile)->Unit(benchmark::kMillisecond);

}  // namespace
