/*
 * Reads the vertex file into records and converts colours. The file is read in chunks of whole
 * records; each record is decoded and its used coordinates are checked before the next one.
 * Records are handed to a VertexPlacement in file order, and a CMYK record gets its colour word
 * replaced first. CmykToRgb picks the nearest row of a fixed reference table, and the dump lines
 * show both the stored colour and that pick for each record.
 */
#include "job/vertex_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "settings/log.h"

namespace {

// Reads whole records in chunks of this many.
constexpr std::size_t kChunkRecords = 4096;

// CMYK percentages, then the colour bytes that CmykToRgb packs for that row.
struct ReferenceColor {
  int c, m, y, k;
  std::uint8_t r, g, b;
};

// Searched in this order; the first of equally near rows wins.
constexpr ReferenceColor kReferenceColors[] = {
    {75, 68, 67, 9, 0, 0, 0},    {2, 98, 95, 0, 255, 0, 0},   {76, 0, 100, 0, 0, 255, 0},
    {4, 2, 98, 0, 255, 255, 0},  {91, 80, 1, 0, 0, 0, 255},   {8, 91, 1, 0, 255, 0, 255},
    {61, 0, 0, 0, 0, 255, 255},  {70, 87, 0, 0, 115, 0, 104}, {15, 70, 100, 3, 255, 102, 0},
    {0, 0, 0, 100, 0, 0, 0},     {100, 0, 0, 0, 0, 255, 255}, {0, 100, 0, 0, 255, 0, 255},
    {0, 0, 100, 0, 255, 255, 0},
};

std::string Quoted(const std::string& fileName) {
  return "\"" + fileName + "\"";
}

std::string SystemError(int err) {
  return std::strerror(err);
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Long double, so values read at extended precision are tested as they are stored.
bool UsableCoordinate(long double v) {
  return std::isfinite(v) && std::fabs(v) <= kMaxVertexCoordinate;
}

// Throws when a coordinate the later passes use is NaN, infinite or absurd.
// A move record uses only its anchor; its other points may hold anything.
void CheckCoordinates(const VertexRecord& r, const std::string& fileName, std::size_t index) {
  struct NamedPoint {
    const char* name;
    const ExtendedPoint* p;
  };
  const NamedPoint points[] = {{"anch", &r.anch}, {"left", &r.left}, {"right", &r.right}, {"prev", &r.prev}};
  // A move record checks only its anchor; a segment record checks all four points in anch, left,
  // right, prev order. The first bad axis found is the one named in the message.
  const std::size_t used = r.vnum == 0 ? 1 : 4;
  for (std::size_t i = 0; i < used; ++i) {
    const char* axis = nullptr;
    if (!UsableCoordinate(points[i].p->x))
      axis = "x";
    else if (!UsableCoordinate(points[i].p->y))
      axis = "y";
    if (!axis) continue;
    char limit[32];
    // Formats the limit without decimals for the message.
    std::snprintf(limit, sizeof limit, "%.0f", kMaxVertexCoordinate);
    throw VertexFileError("vertex file " + Quoted(fileName) + ", record " + std::to_string(index + 1) +
                          " (byte offset " + std::to_string(index * kVertexRecordSize) +
                          "): " + points[i].name + "." + axis + " is not a finite number within +-" + limit +
                          " points");
  }
}

// Eight upper-case hex digits, zero-padded.
std::string HexWord(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

}  // namespace

VertexFileRead ReadVertexFile(VertexRecords& vertexRecords, const std::string& fileName) {
  vertexRecords.clear();

  // Non-blocking, so that a FIFO given by mistake cannot hang the open.
  FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0)
    throw VertexFileError("cannot open vertex file " + Quoted(fileName) + ": " + SystemError(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0)
    throw VertexFileError("cannot read vertex file " + Quoted(fileName) + ": " + SystemError(errno));
  // Only regular files pass, so st_size below is a real length.
  if (!S_ISREG(info.st_mode))
    throw VertexFileError("cannot read vertex file " + Quoted(fileName) + ": not a regular file");
  const auto size = static_cast<std::size_t>(info.st_size);
  // Refuses an oversized file from its size before reserving or reading anything.
  if (size / kVertexRecordSize > kMaxVertexRecords)
    throw VertexFileError("vertex file " + Quoted(fileName) + " holds " +
                          std::to_string(size / kVertexRecordSize) + " records, more than the " +
                          std::to_string(kMaxVertexRecords) + " accepted");

  VertexRecords records;
  records.reserve(size / kVertexRecordSize);
  std::vector<unsigned char> buffer(kChunkRecords * kVertexRecordSize);
  std::size_t filled = 0;
  for (;;) {
    // Appends after any partial record left over from the last chunk.
    const ssize_t n = ::read(fd.Get(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than treated as an error.
      if (errno == EINTR) continue;
      throw VertexFileError("cannot read vertex file " + Quoted(fileName) + ": " + SystemError(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    // A record split across two reads is decoded only once its last byte has arrived.
    const std::size_t whole = filled / kVertexRecordSize;
    // The file may have grown since it was measured; the cap still holds.
    if (records.size() + whole > kMaxVertexRecords)
      throw VertexFileError("vertex file " + Quoted(fileName) + " holds more than the " +
                            std::to_string(kMaxVertexRecords) + " records accepted");
    for (std::size_t i = 0; i < whole; ++i) {
      records.push_back(DecodeVertexRecord(buffer.data() + i * kVertexRecordSize));
      // The record's index is counted from 0, and the message turns it into a number from 1 and a
      // byte offset.
      CheckCoordinates(records.back(), fileName, records.size() - 1);
    }
    const std::size_t used = whole * kVertexRecordSize;
    // Moves the incomplete tail to the front of the buffer, so the next read completes it.
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(used),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    filled -= used;
  }

  // The caller's list is filled only here, after every record has passed, so a throw leaves it
  // empty.
  vertexRecords.swap(records);
  // After end of file, filled holds only the bytes that made no whole record.
  return VertexFileRead{vertexRecords.size(), filled};
}

void ProcessVertexRecords(std::span<VertexRecord> vertexRecords, VertexPlacement& placement) {
  for (VertexRecord& r : vertexRecords) {
    // The record is changed in place, so later passes and the dump see the replaced colour.
    if (r.iscymk != 0) r.color = CmykToRgb(r);
    placement.ProcessPoint(r.anch, r.left, r.right, r.prev, r.vnum, r.color);
  }
}

std::uint32_t CmykToRgb(const VertexRecord& record) {
  // Euclidean distance over the four channels, each scaled from percent to 0..1. For example, a
  // record 0,0,0,100 is at distance 0 from the row 0,0,0,100.
  const auto distance = [&](const ReferenceColor& ref) {
    const long double dc = (record.c - ref.c) / 100.0L;
    const long double dm = (record.m - ref.m) / 100.0L;
    const long double dy = (record.y - ref.y) / 100.0L;
    const long double dk = (record.k - ref.k) / 100.0L;
    return std::sqrt(dc * dc + dm * dm + dy * dy + dk * dk);
  };
  const ReferenceColor* best = &kReferenceColors[0];
  long double bestDistance = distance(*best);
  // The loop also compares row 0 with itself. The strict < keeps the earlier row on a tie.
  for (const ReferenceColor& ref : kReferenceColors) {
    const long double d = distance(ref);
    if (d < bestDistance) {
      best = &ref;
      bestDistance = d;
    }
  }
  // Alpha is FF, blue sits in the third byte and red in the lowest. For example, r 0x12, g 0x34, b
  // 0x56 gives 0xFF563412.
  return 0xFF000000u + static_cast<std::uint32_t>(best->b) * 65536u +
         static_cast<std::uint32_t>(best->g) * 256u + best->r;
}

std::vector<std::string> VertexDumpLines(const VertexRecords& vertexRecords) {
  std::vector<std::string> lines;
  // At most a separator line and a data line per record, plus the header.
  lines.reserve(vertexRecords.size() * 2 + 1);
  lines.emplace_back(
      "Tprocess10Form.dump\r\nvnum\tanch.x\ty\tleft.x\ty\tright.x\ty\tprev."
      "x\ty\tcolor\tc\tc\tm\ty\tk\tiscmyk\trgb");
  for (const VertexRecord& r : vertexRecords) {
    // A move record starts a path, so an empty line comes before it.
    if (r.vnum == 0) lines.emplace_back();
    std::string line = std::to_string(r.vnum);
    for (const ExtendedPoint* p : {&r.anch, &r.left, &r.right, &r.prev}) {
      line += '\t' + ExtToStr(p->x);
      line += '\t' + ExtToStr(p->y);
    }
    line += '\t' + HexWord(r.color);
    for (const std::uint8_t byte : {r.c, r.m, r.y, r.k}) line += '\t' + std::to_string(byte);
    line += r.iscymk == 0 ? "\tfalse" : "\ttrue";
    // The last column is computed for every record, whether or not it is flagged as CMYK.
    line += '\t' + HexWord(CmykToRgb(r));
    lines.push_back(std::move(line));
  }
  return lines;
}

void DumpVertexRecords(const VertexRecords& vertexRecords, LogOutput& log) {
  for (const std::string& line : VertexDumpLines(vertexRecords)) log.AddToLog(line, false, true);
}
