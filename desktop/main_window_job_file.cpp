// The main window's job file beyond the one the program was started on:
// Open..., a file dropped on the window, the file's name in the caption, and
// the watch that previews a job the export script wrote again.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTime>
#include <QUrl>

#include "desktop/file_dialogs.h"
#include "desktop/job_file_watch.h"
#include "desktop/main_window.h"
#include "desktop/preview_view.h"
#include "settings/app_settings.h"
#include "settings/log.h"

namespace {

// The one local file a drag carries; empty when it carries anything else.
QString DraggedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return {};
  const QString file = url.toLocalFile();
  return QFileInfo(file).isDir() ? QString() : file;
}

}  // namespace

void MainWindow::OpenButtonClick() {
  const std::string current = settings_.vertexFileName;
  const std::optional<std::string> chosen =
      askOpenFileName ? askOpenFileName(current) : AskJobFileName(this, current);
  if (chosen) OpenJobFile(*chosen);
}

bool MainWindow::OpenJobFile(const std::string& fileName) {
  // The running job reads the settings, the file name among them.
  if (jobs_->Busy() || fileName.empty()) return false;
  Logout().AddToLog("TMainFrm.OpenJobFile " + fileName, true, true);
  settings_.vertexFileName = fileName;
  // Nothing of the last file stays on screen.
  preview_ = PreviewGeometry{};
  statisticsLabel_->clear();
  image1_->update();
  FollowJobFile();
  ShowStatus("Opened \"" + fileName + "\"");
  PreviewButtonClick();
  return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!jobs_->Busy() && !DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(event->mimeData());
  if (file.isEmpty() || !OpenJobFile(file.toStdString())) return;
  event->acceptProposedAction();
}

void MainWindow::FollowJobFile() {
  if (jobFileWatch_->FileName() == settings_.vertexFileName) return;
  // Another file: its preview is still to come, and its warnings are new.
  jobGuard_->Forget();
  shownWarnings_.clear();
  jobFileWatch_->Watch(settings_.vertexFileName);
  const QString name = QFileInfo(QString::fromStdString(settings_.vertexFileName)).fileName();
  setWindowTitle(name.isEmpty() ? QString(kMainCaption) : QString(kMainCaption) + " - " + name);
}

void MainWindow::JobFileChanged() {
  if (closed_ || closeWhenIdle_) return;
  Logout().AddToLog("TMainFrm.JobFileChanged " + settings_.vertexFileName, true, true);
  ShowStatus("\"" + settings_.vertexFileName + "\" changed: previewing the new job");
  changedPreview_ = true;
  StartPreviewJob();  // after the running job, when one runs
}

void MainWindow::JobFileRemoved() {
  if (closed_) return;
  ShowStatus("\"" + settings_.vertexFileName + "\" is gone: waiting for it to be written again");
}

bool MainWindow::JobFileAsPreviewed() {
  if (!jobFileWatch_->ChangedSincePreview()) return true;
  host_->ShowMessage(JobChangedMessage(settings_.vertexFileName));
  // A change the watch has not seen settle yet is previewed when it has.
  if (!jobFileWatch_->Settling() && !jobFileWatch_->Gone()) PreviewChangedJob();
  return false;
}

void MainWindow::PreviewChangedJob() {
  if (closed_ || closeWhenIdle_) return;
  ShowStatus("\"" + settings_.vertexFileName + "\" changed after its preview: previewing the new job");
  changedPreview_ = true;
  StartPreviewJob();
}

void MainWindow::ShowStatus(const std::string& text) {
  Logout().AddToLog("TMainFrm.status " + text, true, true);
  statusLine_->setText(QTime::currentTime().toString("hh:mm:ss  ") + QString::fromStdString(text));
  statusLine_->show();
}

void MainWindow::KeepOpenCBClick() {
  preferences_.keepWindowAfterCut = keepOpenCb_->isChecked();
  if (const Result saved = SaveDesktopPreferences(settings_.SettingsFileName(), preferences_);
      !saved.IsOk()) {
    Logout().AddToLog("TMainFrm.KeepOpenCBClick not saved: " + saved.message, true, true);
    host_->ShowMessage("The choice holds until the program ends but was not saved: " + saved.message);
  }
}
