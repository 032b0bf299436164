// The main window's keyboard shortcuts and the tool tip of every control;
// a command's tip names its shortcut.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "desktop/main_window.h"
#include "desktop/panel_choice.h"
#include "desktop/preview_view.h"
#include "desktop/tool_tips.h"

namespace {

// The button and its tip take their keys from the one argument, so pressing the keys clicks the
// button and the tip names exactly those keys.
void Command(QPushButton* button, const QKeySequence& keys, const QString& tip) {
  button->setShortcut(keys);
  button->setToolTip(TipWithKeys(tip, keys));
}

}  // namespace

// Every control pointer here is dereferenced unchecked, so this must run after all of them are
// created.
void MainWindow::SetShortcutsAndTips() {
  Command(openButton_, QKeySequence(Qt::CTRL | Qt::Key_O), "Open a vertex file or an SVG drawing");
  Command(previewButton_, QKeySequence(Qt::Key_F5), "Read the job file again and show its preview");
  Command(printButton_, QKeySequence(Qt::CTRL | Qt::Key_P),
          "Cut the job on the cutter chosen beside this button");
  Command(propertyButton_, QKeySequence(Qt::ALT | Qt::Key_Return), "Edit the cutter properties");
  // Quitting has no button, so it gets a QShortcut parented to this window, which Qt deletes along
  // with the window.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quit->setObjectName("QuitShortcut");
  // Quitting goes through close(), so the window's close handling also runs on these keys.
  connect(quit, &QShortcut::activated, this, &QWidget::close);

  printerCb_->setToolTip("Where the cut goes: a USB cutter, a network cutter or a file");
  defaultButton_->setToolTip("Show the default cutter properties, to confirm or cancel");
  manualAddButton_->setToolTip("Add or delete the addresses of network cutters by hand");
  dumpButton_->setToolTip("Write the job's records to the log");
  originRg_->setToolTip("The corner of the material where the cut starts");
  ulRg_->setToolTip("Origin at the upper left");
  llrg_->setToolTip("Origin at the lower left");
  urrg_->setToolTip("Origin at the upper right");
  lrrg_->setToolTip("Origin at the lower right");
  // The codes in brackets match what OriginCode returns for these corners.
  lumoOriginButton_->setToolTip("Origin at the upper right (ur)");
  cutterOriginButton_->setToolTip("Origin at the lower left (ll)");
  dispColorsRg_->setToolTip("Whether each colour of the drawing selects its own tool");
  colorOnRg_->setToolTip("Each colour cuts with its own tool");
  colorBlackRg_->setToolTip("Every colour cuts with the tool the cutter holds");
  // The tip goes on the drop-down inside the panel choice rather than on its wrapper widget.
  panelChoice_->List()->setToolTip(
      "Which panel of a job taller than the media to cut: all of them one after another, or one alone");
  keepOpenCb_->setToolTip(
      "After a successful cut, keep this window open for the next job instead of quitting");
  // The quit keys are spelled in the platform's native form, since the QShortcut has no control of
  // its own to carry a tip.
  image1_->setToolTip("The job as it will be cut. Drop a vertex file or an SVG drawing here to open it; " +
                      QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText) + " quits");
}
