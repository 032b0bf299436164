#include "desktop/job_file_watch.h"

#include <sys/stat.h>

#include <QFileInfo>

TJobFileState JobFileStateOf(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) return {};
  return TJobFileState{true,
                       static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::int64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                       static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

TJobFileWatch::TJobFileWatch(QObject* parent) : QObject(parent) {
  FQuiet.setSingleShot(true);
  FQuiet.setInterval(kQuietMs);
  connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, &TJobFileWatch::Noticed);
  connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, &TJobFileWatch::Noticed);
  connect(&FQuiet, &QTimer::timeout, this, &TJobFileWatch::Settled);
}

void TJobFileWatch::Watch(const std::string& fileName) {
  if (fileName == FFileName) return;
  FFileName = fileName;
  FPreviewed.reset();
  FQuiet.stop();
  FReportedGone = false;
  if (!FWatcher.files().isEmpty()) FWatcher.removePaths(FWatcher.files());
  if (!FWatcher.directories().isEmpty()) FWatcher.removePaths(FWatcher.directories());
  FSeen = JobFileStateOf(FFileName);
  WatchPaths();
}

void TJobFileWatch::WatchPaths() {
  if (FFileName.empty()) return;
  const QString file = QString::fromStdString(FFileName);
  const QString folder = QFileInfo(file).absolutePath();
  if (!FWatcher.directories().contains(folder)) FWatcher.addPath(folder);
  // A file replaced by rename is a new file: its watch has to be set again.
  if (FSeen.exists && !FWatcher.files().contains(file)) FWatcher.addPath(file);
}

void TJobFileWatch::MarkPreviewed() {
  FSeen = JobFileStateOf(FFileName);
  FPreviewed = FSeen;
  WatchPaths();
}

bool TJobFileWatch::ChangedSincePreview() const {
  return FPreviewed && (FQuiet.isActive() || JobFileStateOf(FFileName) != *FPreviewed);
}

void TJobFileWatch::Noticed() {
  const TJobFileState now = JobFileStateOf(FFileName);
  if (now == FSeen) return;  // another file in the folder
  FSeen = now;
  WatchPaths();
  FQuiet.start();  // (again): wait for the writer to finish
}

void TJobFileWatch::Settled() {
  const TJobFileState now = JobFileStateOf(FFileName);
  if (now != FSeen) {
    // Still being written (seen by a change the watcher folded into one).
    FSeen = now;
    WatchPaths();
    FQuiet.start();
    return;
  }
  if (!now.exists) {
    if (!FReportedGone) emit Removed();
    FReportedGone = true;
    return;
  }
  FReportedGone = false;
  if (FPreviewed && now == *FPreviewed) return;  // written back as it was previewed
  emit Changed();
}
