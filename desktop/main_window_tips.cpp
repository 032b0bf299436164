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

void Command(QPushButton* button, const QKeySequence& keys, const QString& tip) {
  button->setShortcut(keys);
  button->setToolTip(TipWithKeys(tip, keys));
}

}  // namespace

void TMainFrm::SetShortcutsAndTips() {
  Command(OpenButton_, QKeySequence(Qt::CTRL | Qt::Key_O), "Open a vertex file or an SVG drawing");
  Command(PreviewButton_, QKeySequence(Qt::Key_F5), "Read the job file again and show its preview");
  Command(PrintButton_, QKeySequence(Qt::CTRL | Qt::Key_P),
          "Cut the job on the cutter chosen beside this button");
  Command(PropertyButton_, QKeySequence(Qt::ALT | Qt::Key_Return), "Edit the cutter properties");
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quit->setObjectName("QuitShortcut");
  connect(quit, &QShortcut::activated, this, &QWidget::close);

  PrinterCB_->setToolTip("Where the cut goes: a USB cutter, a network cutter or a file");
  DefaultButton_->setToolTip("Show the default cutter properties, to confirm or cancel");
  ManualAddButton_->setToolTip("Add or delete the addresses of network cutters by hand");
  DumpButton_->setToolTip("Write the job's records to the log");
  OriginRG_->setToolTip("The corner of the material where the cut starts");
  UlRg_->setToolTip("Origin at the upper left");
  llrg_->setToolTip("Origin at the lower left");
  urrg_->setToolTip("Origin at the upper right");
  lrrg_->setToolTip("Origin at the lower right");
  LumoOriginButton_->setToolTip("Origin at the upper right (ur)");
  CutterOriginButton_->setToolTip("Origin at the lower left (ll)");
  DispColorsRG_->setToolTip("Whether each colour of the drawing selects its own tool");
  ColorOnRg_->setToolTip("Each colour cuts with its own tool");
  ColorBlackRg_->setToolTip("Every colour cuts with the tool the cutter holds");
  PanelChoice_->List()->setToolTip(
      "Which panel of a job taller than the media to cut: all of them one after another, or one alone");
  KeepOpenCB_->setToolTip(
      "After a successful cut, keep this window open for the next job instead of quitting");
  Image1_->setToolTip("The job as it will be cut. Drop a vertex file or an SVG drawing here to open it; " +
                      QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText) + " quits");
}
