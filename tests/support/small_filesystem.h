#pragma once
// A tiny filesystem of its own (a size-limited tmpfs mounted on a temporary
// folder) for tests of a full disk. Mounting needs root; where it cannot be
// done, Mounted() is false and Why() says why, for the test's skip message.

#include <cstddef>
#include <string>

#include "support/temp_dir.h"

class TSmallFilesystem {
 public:
  explicit TSmallFilesystem(std::size_t bytes);
  ~TSmallFilesystem();
  TSmallFilesystem(const TSmallFilesystem&) = delete;
  TSmallFilesystem& operator=(const TSmallFilesystem&) = delete;

  bool Mounted() const { return FMounted; }
  const std::string& Why() const { return FWhy; }
  std::string file(const std::string& name) const { return FDir.file(name); }
  // Fills what is left of it with one file, so the next write finds no room.
  void FillUp();

 private:
  TTempDir FDir;
  bool FMounted = false;
  std::string FWhy;
};
