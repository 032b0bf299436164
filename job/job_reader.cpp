/*
 * Adapts the vertex-file reader to the JobReader form and words the warning about bytes left after
 * the last whole record.
 */
#include "job/job_reader.h"

std::string PartialRecordWarning(std::size_t ignoredBytes, std::size_t records) {
  return "ends with " + std::to_string(ignoredBytes) + " bytes after its last whole record (" +
         std::to_string(records) + "); they are ignored";
}

JobFileRead ReadVertexJob(const std::string& fileName) {
  JobFileRead read;
  // Only the records and the ignored byte count are filled; svg, warnings and logLines keep their
  // defaults.
  read.ignoredBytes = ReadVertexFile(read.records, fileName).ignoredBytes;
  return read;
}
