#pragma once
// The artwork vertex file: reading it into records, handing the records to
// the placement step, mapping CMYK colours to reference colours, and the
// tab-separated dump of the records for the log.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/utils.h"
#include "job/vertex_record.h"
#include "settings/app_settings.h"

class LogOutput;

using VertexRecords = std::vector<VertexRecord>;

// A vertex file that cannot be read, or a record that cannot be used. The
// message names the file and, for a bad record, its number (from 1).
class VertexFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading refuses files with more records than this (about 384 MB) instead
// of exhausting memory; real jobs hold a few thousand.
inline constexpr std::size_t kMaxVertexRecords = 4'000'000;
// Largest coordinate magnitude accepted, in points (about 3.5 km). Anything
// beyond, and NaN or infinity, is a corrupt file: later stages scale these
// values into plotter units and integers.
inline constexpr double kMaxVertexCoordinate = 1.0e7;

struct VertexFileRead {
  std::size_t records = 0;       // records read
  std::size_t ignoredBytes = 0;  // bytes after the last whole record (ignored)
};

// Replaces the contents of vertexRecords with the records of fileName, in file
// order. The list is emptied first and stays empty when reading fails. Bytes
// after the last whole record are ignored; a file shorter than one record
// gives an empty list. Coordinates that are used (the anchor, and for a
// segment record also its control points and start) must be finite and within
// kMaxVertexCoordinate. Throws VertexFileError.
VertexFileRead ReadVertexFile(VertexRecords& vertexRecords, const std::string& fileName = kVertexFileName);

// The placement step each record passes through (the job processor's
// ProcessPoint). Points are in the drawing program's coordinates: points of
// 1/72 inch, y upwards. vnum 0 is a move to anch; any other vnum is the curve
// prev, right, left, anch (a straight line when prev == right and left == anch).
class VertexPlacement {
 public:
  virtual ~VertexPlacement() = default;
  virtual void ProcessPoint(const ExtendedPoint& anch, const ExtendedPoint& left, const ExtendedPoint& right,
                            const ExtendedPoint& prev, std::int32_t vnum, std::uint32_t color) = 0;
};

// One pass over the records in order: a record flagged as CMYK first gets its
// colour replaced by CmykToRgb (the replacement stays in the list), then goes
// to placement.ProcessPoint.
void ProcessVertexRecords(std::span<VertexRecord> vertexRecords, VertexPlacement& placement);

// The opaque colour word (red in the lowest byte) of the reference colour
// nearest to the record's CMYK bytes; on equal distances the earlier
// reference wins. Does not look at iscymk.
std::uint32_t CmykToRgb(const VertexRecord& record);

// The dump as the log receives it: the header (which holds a CR LF of its
// own), then for each record one tab-separated line, with an empty line ahead
// of each record that starts a path.
std::vector<std::string> VertexDumpLines(const VertexRecords& vertexRecords);
// Writes VertexDumpLines to log, undated, each line ended by CR LF.
void DumpVertexRecords(const VertexRecords& vertexRecords, LogOutput& log);
