#include "job/job_reader.h"

TJobFileRead ReadVertexJob(const std::string& fileName) {
  TJobFileRead read;
  read.ignoredBytes = ReadVertexFile(read.records, fileName).ignoredBytes;
  return read;
}
