#pragma once
// Reading an input file for the SVG import and for telling SVG from a vertex
// file: regular files only (a FIFO given by mistake must not hang the read),
// and never more than a given number of bytes.

#include <cstddef>
#include <string>

// Up to maxBytes bytes from the start of fileName, and whether the file is
// longer than that. Throws std::runtime_error naming the file when it cannot
// be opened or read or is not a regular file.
struct FileHead {
  std::string bytes;
  bool truncated = false;
};
FileHead ReadFileHead(const std::string& fileName, std::size_t maxBytes);
