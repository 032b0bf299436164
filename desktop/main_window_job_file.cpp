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

void TMainFrm::OpenButtonClick() {
  const std::string current = FSettings.FFileName;
  const std::optional<std::string> chosen =
      AskOpenFileName ? AskOpenFileName(current) : AskJobFileName(this, current);
  if (chosen) OpenJobFile(*chosen);
}

bool TMainFrm::OpenJobFile(const std::string& fileName) {
  // The running job reads the settings, the file name among them.
  if (FJobs->Busy() || fileName.empty()) return false;
  logout().AddToLog("TMainFrm.OpenJobFile " + fileName, true, true);
  FSettings.FFileName = fileName;
  // Nothing of the last file stays on screen.
  FPreview = PreviewGeometry{};
  StatisticsLabel_->clear();
  Image1_->update();
  FollowJobFile();
  ShowStatus("Opened \"" + fileName + "\"");
  PreviewButtonClick();
  return true;
}

void TMainFrm::dragEnterEvent(QDragEnterEvent* event) {
  if (!FJobs->Busy() && !DraggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainFrm::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(event->mimeData());
  if (file.isEmpty() || !OpenJobFile(file.toStdString())) return;
  event->acceptProposedAction();
}

void TMainFrm::FollowJobFile() {
  if (FJobFileWatch->FileName() == FSettings.FFileName) return;
  // Another file: its preview is still to come, and its warnings are new.
  FJobGuard->Forget();
  FShownWarnings.clear();
  FJobFileWatch->Watch(FSettings.FFileName);
  const QString name = QFileInfo(QString::fromStdString(FSettings.FFileName)).fileName();
  setWindowTitle(name.isEmpty() ? QString(kMainCaption) : QString(kMainCaption) + " - " + name);
}

void TMainFrm::JobFileChanged() {
  if (FClosed || FCloseWhenIdle) return;
  logout().AddToLog("TMainFrm.JobFileChanged " + FSettings.FFileName, true, true);
  ShowStatus("\"" + FSettings.FFileName + "\" changed: previewing the new job");
  FChangedPreview = true;
  StartPreviewJob();  // after the running job, when one runs
}

void TMainFrm::JobFileRemoved() {
  if (FClosed) return;
  ShowStatus("\"" + FSettings.FFileName + "\" is gone: waiting for it to be written again");
}

bool TMainFrm::JobFileAsPreviewed() {
  if (!FJobFileWatch->ChangedSincePreview()) return true;
  FHost->ShowMessage(JobChangedMessage(FSettings.FFileName));
  // A change the watch has not seen settle yet is previewed when it has.
  if (!FJobFileWatch->Settling() && !FJobFileWatch->Gone()) PreviewChangedJob();
  return false;
}

void TMainFrm::PreviewChangedJob() {
  if (FClosed || FCloseWhenIdle) return;
  ShowStatus("\"" + FSettings.FFileName + "\" changed after its preview: previewing the new job");
  FChangedPreview = true;
  StartPreviewJob();
}

void TMainFrm::ShowStatus(const std::string& text) {
  logout().AddToLog("TMainFrm.status " + text, true, true);
  StatusLine_->setText(QTime::currentTime().toString("hh:mm:ss  ") + QString::fromStdString(text));
  StatusLine_->show();
}

void TMainFrm::KeepOpenCBClick() {
  FPreferences.keepWindowAfterCut = KeepOpenCB_->isChecked();
  if (const Result saved = SaveDesktopPreferences(FSettings.SettingsFileName(), FPreferences);
      !saved.IsOk()) {
    logout().AddToLog("TMainFrm.KeepOpenCBClick not saved: " + saved.message, true, true);
    FHost->ShowMessage("The choice holds until the program ends but was not saved: " + saved.message);
  }
}
