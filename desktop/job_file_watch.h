#pragma once
// Watches the open job file, so the window can preview a job the drawing
// program's export script has written again while the app is open.
//
// The file and its folder are watched: a rewrite in place shows as a change
// of the file, a file replaced by rename (or removed and written again) as a
// change of the folder. Every change restarts a quiet period; Changed is
// emitted once the file has stayed the same for the whole of it (a rewrite
// in progress is not previewed half-written) and differs from the file as
// it was when the last preview started. A file that has gone is waited for.
// Changes to other files in the folder are not looked at beyond one stat.

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>

// What the watch compares: the file's identity, size and change times.
struct JobFileState {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const JobFileState&) const = default;
};

// The state of fileName now (exists false when it cannot be seen).
JobFileState JobFileStateOf(const std::string& fileName);

class JobFileWatcher : public QObject {
  Q_OBJECT
 public:
  // How long the file must stay the same before it counts as written.
  static constexpr int kQuietMs = 400;

  explicit JobFileWatcher(QObject* parent = nullptr);

  // Watches fileName (the same name again changes nothing); forgets the
  // preview of the file watched before.
  void Watch(const std::string& fileName);
  const std::string& FileName() const { return fileName_; }
  // A preview of the file starts now: remembers its state.
  void MarkPreviewed();
  // Whether the file is not as it was when the last preview started (also
  // while a rewrite is still settling). False before the first preview.
  bool ChangedSincePreview() const;
  // Whether the file has gone (removed and not written again yet).
  bool Gone() const { return !seen_.exists; }
  // A change was noticed and the file has not settled yet (Changed follows).
  bool Settling() const { return quiet_.isActive(); }
  void SetQuietPeriod(int milliseconds) { quiet_.setInterval(milliseconds); }

 signals:
  // The file was written again and has settled; it differs from its last preview.
  void Changed();
  // The file has gone; Changed follows when it is written again.
  void Removed();

 private:
  void Noticed();
  void Settled();
  void WatchPaths();

  QFileSystemWatcher watcher_;
  QTimer quiet_;
  std::string fileName_;
  JobFileState seen_;                      // as last noticed
  std::optional<JobFileState> previewed_;  // as the last preview started
  bool reportedGone_ = false;
};
