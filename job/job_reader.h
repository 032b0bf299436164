#pragma once
// Reading a job file into records: the seam between the file a user names
// and the jobs, which take records (JobInput::records). The core reads vertex
// files only; programs that also read SVG artwork hand the session
// ReadJobFile (job/svg/job_file.h), which links Qt.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "job/vertex_file.h"

struct JobFileRead {
  VertexRecords records;              // in file (or drawing) order
  bool svg = false;                   // the file was SVG
  std::size_t ignoredBytes = 0;       // vertex file: bytes after the last whole record
  std::vector<std::string> warnings;  // what the user should know: what is not cut as drawn
  std::vector<std::string> logLines;  // diagnostics for the log only
};

// Reads the job in a file. Throws a std::runtime_error naming the file when
// it cannot be read or used.
using JobReader = std::function<JobFileRead(const std::string& fileName)>;

// What the user is told about a vertex file that ends with ignoredBytes
// after its last whole record (of records): "ends with 28 bytes after its
// last whole record (7); they are ignored".
std::string PartialRecordWarning(std::size_t ignoredBytes, std::size_t records);

// The vertex-file reader (ReadVertexFile) as a JobReader.
JobFileRead ReadVertexJob(const std::string& fileName);
