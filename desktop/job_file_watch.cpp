/*
 * Takes stat snapshots of the job file and turns raw watcher notifications into debounced Changed
 * and Removed signals. Noticed restarts the quiet timer whenever a fresh snapshot differs from
 * seen_. Settled emits only when the snapshot still equals seen_ at the timeout. MarkPreviewed
 * records the snapshot a preview starts from, so a rewrite identical to it raises nothing.
 */
#include "desktop/job_file_watch.h"

#include <sys/stat.h>

#include <QFileInfo>

JobFileState JobFileStateOf(const std::string& fileName) {
  struct stat info {};
  // Any stat failure, not only a missing file, gives the default state: exists false and every
  // number zero.
  if (::stat(fileName.c_str(), &info) != 0) return {};
  return JobFileState{true,
                      static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::int64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

JobFileWatcher::JobFileWatcher(QObject* parent) : QObject(parent) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMs);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &JobFileWatcher::Noticed);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &JobFileWatcher::Noticed);
  connect(&quiet_, &QTimer::timeout, this, &JobFileWatcher::Settled);
}

void JobFileWatcher::Watch(const std::string& fileName) {
  // The early return keeps the preview snapshot and a running quiet period when the same name is
  // set again.
  if (fileName == fileName_) return;
  fileName_ = fileName;
  previewed_.reset();
  quiet_.stop();
  reportedGone_ = false;
  // Every watched path of the previous file is dropped first, so its folder no longer reaches
  // Noticed.
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  seen_ = JobFileStateOf(fileName_);
  WatchPaths();
}

void JobFileWatcher::WatchPaths() {
  if (fileName_.empty()) return;
  const QString file = QString::fromStdString(fileName_);
  const QString folder = QFileInfo(file).absolutePath();
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
  // A file replaced by rename is a new file: its watch has to be set again.
  if (seen_.exists && !watcher_.files().contains(file)) watcher_.addPath(file);
}

void JobFileWatcher::MarkPreviewed() {
  seen_ = JobFileStateOf(fileName_);
  previewed_ = seen_;
  WatchPaths();
}

bool JobFileWatcher::ChangedSincePreview() const {
  // A running quiet period counts as changed before any stat differs, because a rewrite is still
  // under way.
  return previewed_ && (quiet_.isActive() || JobFileStateOf(fileName_) != *previewed_);
}

void JobFileWatcher::Noticed() {
  const JobFileState now = JobFileStateOf(fileName_);
  if (now == seen_) return;  // another file in the folder
  seen_ = now;
  WatchPaths();
  quiet_.start();  // (again): wait for the writer to finish
}

void JobFileWatcher::Settled() {
  const JobFileState now = JobFileStateOf(fileName_);
  if (now != seen_) {
    // Still being written (seen by a change the watcher folded into one).
    seen_ = now;
    WatchPaths();
    quiet_.start();
    return;
  }
  if (!now.exists) {
    if (!reportedGone_) emit Removed();
    reportedGone_ = true;
    return;
  }
  reportedGone_ = false;
  if (previewed_ && now == *previewed_) return;  // written back as it was previewed
  emit Changed();
}
