// The vertex file reader on arbitrary bytes: a file is either read whole or
// refused with VertexFileError, and what was read goes through placement
// and the dump without trouble.

#include <cmath>
#include <cstdint>

#include "fuzz_input_file.h"
#include "job/vertex_file.h"

namespace {

// Placement that checks what it is handed: used coordinates are finite.
class CheckingPlacement : public VertexPlacement {
 public:
  void ProcessPoint(const ExtendedPoint& anch, const ExtendedPoint& left, const ExtendedPoint& right,
                    const ExtendedPoint& prev, std::int32_t vnum, std::uint32_t) override {
    Check(anch);
    if (vnum != 0) {
      Check(left);
      Check(right);
      Check(prev);
    }
    ++points;
  }
  std::size_t points = 0;

 private:
  static void Check(const ExtendedPoint& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxVertexCoordinate ||
        std::fabs(p.y) > kMaxVertexCoordinate)
      FuzzFailure("a coordinate outside the accepted range reached placement");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzInputFile file("job.vtx");
  file.Write(data, size);

  VertexRecords records;
  VertexFileRead read;
  try {
    read = ReadVertexFile(records, file.path());
  } catch (const VertexFileError&) {
    if (!records.empty()) FuzzFailure("a refused file left records behind");
    return 0;
  }
  const std::size_t recordSize = kVertexRecordSize;
  if (read.records != records.size() || read.records != size / recordSize ||
      read.ignoredBytes != size % recordSize)
    FuzzFailure("record or leftover byte count does not match the file size");

  CheckingPlacement placement;
  ProcessVertexRecords(records, placement);
  if (placement.points != records.size()) FuzzFailure("placement did not see every record");
  (void)VertexDumpLines(records);
  return 0;
}
