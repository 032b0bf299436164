#pragma once
// A tiny filesystem of its own (a size-limited tmpfs mounted on a temporary
// folder) for tests of a full disk. Mounting needs root; where it cannot be
// done, Mounted() is false and Why() says why, for the test's skip message.

#include <cstddef>
#include <string>

#include "support/temp_dir.h"

class SmallFilesystem {
 public:
  explicit SmallFilesystem(std::size_t bytes);
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Fills what is left of it with one file, so the next write finds no room.
  void FillUp();

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};
