#pragma once
// Keeps a cut true to its preview: a job file rewritten after its preview
// (by the drawing program's export script, while the window is open) must
// not be cut before the new version has been previewed.
//
// The guard wraps the session's job reader. A preview's read is remembered
// as a fingerprint of the records it gave (or that it failed); a cut's read
// is compared with it, and a difference stops the cut before anything is
// built, with JobChangedError. Comparing what was read, not the file's time
// stamps, leaves no gap between a check and the read that follows it. Before
// the first preview there is nothing to compare with, and a cut goes ahead.
//
// Threads: Expect* are called before a job starts (one job at a time); the
// reader runs on the job's thread. Everything is guarded by one lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "job/job_reader.h"

// A cut refused because its file changed after the preview.
class JobChangedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the user is told when a cut is refused for that reason.
std::string JobChangedMessage(const std::string& fileName);

// A fingerprint of records as a file gave them (64-bit FNV-1a over their
// encoded bytes and their count).
std::uint64_t FingerprintOf(const VertexRecords& records);

class JobChangeGuard : public std::enable_shared_from_this<JobChangeGuard> {
 public:
  // A reader that reads with inner and checks the read as the guard expects.
  // The reader keeps the guard alive.
  JobReader Reader(JobReader inner);

  // The next read is a preview's: it becomes what cuts are compared with.
  void ExpectPreview();
  // The next read is a cut's: it must give what the last preview read.
  void ExpectCut();
  // Forgets the last preview (another file was opened).
  void Forget();
  // Whether the last cut's read was refused because the file had changed.
  bool LastCutRefused() const;

 private:
  JobFileRead Read(const JobReader& inner, const std::string& fileName);

  // A preview's read: the records' fingerprint, or nullopt when it failed.
  struct Previewed {
    std::optional<std::uint64_t> fingerprint;
  };

  mutable std::mutex lock_;
  bool cutNext_ = false;
  bool lastCutRefused_ = false;
  std::optional<Previewed> previewed_;  // nullopt before the first preview
};
