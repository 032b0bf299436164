/*
 * Wraps a job reader so that a cut's read is checked against the last preview's. Reader hands out
 * a closure that holds a shared pointer to the guard, so the guard must already be owned by a
 * std::shared_ptr when Reader is called. ExpectPreview or ExpectCut sets how the next read is
 * treated. Read then either stores the records' fingerprint or compares the new fingerprint with
 * the stored one.
 */
#include "app/job_change_guard.h"

#include <utility>

#include "job/vertex_record.h"

std::string JobChangedMessage(const std::string& fileName) {
  return "\"" + fileName +
         "\" changed after its preview, so nothing was cut. Check the new preview, then press Cut again.";
}

// Hashes every record's encoded bytes in order, then the sizeof(size_t) bytes of the record count,
// lowest byte first.
std::uint64_t FingerprintOf(const VertexRecords& records) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  std::uint64_t hash = 14695981039346656037ULL;
  auto mix = [&](unsigned char byte) { hash = (hash ^ byte) * kPrime; };
  for (const VertexRecord& record : records)
    for (const unsigned char byte : EncodeVertexRecord(record)) mix(byte);
  for (std::size_t count = records.size(), i = 0; i < sizeof count; ++i)
    mix(static_cast<unsigned char>(count >> (8 * i)));
  return hash;
}

JobReader JobChangeGuard::Reader(JobReader inner) {
  return [self = shared_from_this(), inner = std::move(inner)](const std::string& fileName) {
    return self->Read(inner, fileName);
  };
}

void JobChangeGuard::ExpectPreview() {
  const std::lock_guard<std::mutex> guard(lock_);
  cutNext_ = false;
}

void JobChangeGuard::ExpectCut() {
  const std::lock_guard<std::mutex> guard(lock_);
  cutNext_ = true;
  lastCutRefused_ = false;
}

void JobChangeGuard::Forget() {
  const std::lock_guard<std::mutex> guard(lock_);
  previewed_.reset();
}

bool JobChangeGuard::LastCutRefused() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return lastCutRefused_;
}

// cutNext_ is copied under the lock and the lock is released, so the inner reader, which may be
// slow or throw, runs unlocked.
JobFileRead JobChangeGuard::Read(const JobReader& inner, const std::string& fileName) {
  bool cut = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    cut = cutNext_;
  }
  std::optional<JobFileRead> read;
  try {
    read = inner(fileName);
  } catch (...) {
    // A file the preview could not read either has not changed in a way
    // that matters: the cut fails with the reader's own message.
    if (!cut) {
      const std::lock_guard<std::mutex> guard(lock_);
      // A failed preview is stored with no fingerprint. A later cut whose read succeeds then
      // differs from it and is refused, while a cut whose read fails too rethrows the reader's
      // error.
      previewed_ = Previewed{};
    }
    throw;
  }
  const std::uint64_t fingerprint = FingerprintOf(read->records);
  const std::lock_guard<std::mutex> guard(lock_);
  // A preview's read replaces what is stored. A cut before any preview has nothing stored and goes
  // ahead.
  if (!cut) {
    previewed_ = Previewed{fingerprint};
  } else if (previewed_ && previewed_->fingerprint != fingerprint) {
    lastCutRefused_ = true;
    throw JobChangedError(JobChangedMessage(fileName));
  }
  return std::move(*read);
}
