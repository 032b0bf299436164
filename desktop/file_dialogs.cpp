/*
 * Builds the Qt dialogs for opening a job and for saving command text. The Make functions only set
 * a dialog up, so it can be inspected without being shown. The Ask functions build one and run it
 * through Run.
 */
#include "desktop/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

std::optional<std::string> Run(QFileDialog& dialog) {
  // A rejected dialog, or an accepted one with no selection, yields nullopt; otherwise the first
  // selected path is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

QStringList JobFileFilters() {
  return {"Jobs (*.tmp *.vtx *.svg)", "Vertex files (*.tmp *.vtx)", "SVG drawings (*.svg)", "All Files (*)"};
}

QStringList CommandFileFilters() {
  return {"Command files (*.txt *.plt *.hpgl *.hpg)", "All Files (*)"};
}

std::unique_ptr<QFileDialog> MakeJobFileDialog(QWidget* parent, const std::string& current) {
  auto dialog = std::make_unique<QFileDialog>(parent, "Open");
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(JobFileFilters());
  const QFileInfo file(QString::fromStdString(current));
  // The dialog starts in the current job file's folder only when that folder exists, and otherwise
  // keeps its default directory. A relative name is resolved against the working directory.
  if (file.absoluteDir().exists()) dialog->setDirectory(file.absoluteDir());
  return dialog;
}

std::unique_ptr<QFileDialog> MakeCommandFileDialog(QWidget* parent, const std::string& proposedName) {
  auto dialog = std::make_unique<QFileDialog>(parent, "Save");
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(CommandFileFilters());
  dialog->selectFile(QString::fromStdString(proposedName));
  return dialog;
}

std::optional<std::string> AskJobFileName(QWidget* parent, const std::string& current) {
  return Run(*MakeJobFileDialog(parent, current));
}

std::optional<std::string> AskCommandFileName(QWidget* parent, const std::string& proposedName) {
  return Run(*MakeCommandFileDialog(parent, proposedName));
}
