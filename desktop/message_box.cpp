/*
 * Builds message boxes whose Return and Esc keys and button tips all follow from the set of
 * standard buttons passed in. DefaultOf and EscapeOf pick the keyed buttons, and MessageButtonTip
 * words each tip and adds the key when its button is keyed. ShowMessageBox builds a box, queues
 * its placement over the owner window, runs it modally and owns it for the whole call.
 */
#include "desktop/message_box.h"

#include <QAbstractButton>
#include <QTimer>

#include "desktop/tool_tips.h"
#include "desktop/window_placement.h"

namespace {

// OK wins over Yes when both are present; with neither, no button is made the default.
QMessageBox::StandardButton DefaultOf(QMessageBox::StandardButtons buttons) {
  if (buttons & QMessageBox::Ok) return QMessageBox::Ok;
  if (buttons & QMessageBox::Yes) return QMessageBox::Yes;
  return QMessageBox::NoButton;
}

// Cancel wins over No, so in a Yes/No/Cancel box Esc means Cancel and No needs a click.
QMessageBox::StandardButton EscapeOf(QMessageBox::StandardButtons buttons) {
  if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
  if (buttons & QMessageBox::No) return QMessageBox::No;
  return QMessageBox::NoButton;
}

// The tool tip of button in a box of buttons; names the key that presses it.
QString MessageButtonTip(QMessageBox::StandardButton button, QMessageBox::StandardButtons buttons) {
  QString tip;
  switch (button) {
    case QMessageBox::Yes:
      tip = "Yes: do what the message asks";
      break;
    case QMessageBox::No:
      tip = "No: leave things as they are";
      break;
    case QMessageBox::Cancel:
      tip = "Do nothing and close this message";
      break;
    default:
      tip = "Close this message";
      break;
  }
  // Asking DefaultOf and EscapeOf of the same set keeps each tip in step with the keys
  // MakeMessageBox assigns.
  if (button == DefaultOf(buttons)) return TipWithKeys(tip, QKeySequence(Qt::Key_Return));
  if (button == EscapeOf(buttons)) return TipWithKeys(tip, QKeySequence(Qt::Key_Escape));
  return tip;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons) {
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
  box->setObjectName("MessageBox");
  if (const auto button = DefaultOf(buttons); button != QMessageBox::NoButton) box->setDefaultButton(button);
  if (const auto button = EscapeOf(buttons); button != QMessageBox::NoButton) box->setEscapeButton(button);
  // standardButton maps each created button back to its enum value, so each tip matches the
  // button's role.
  for (QAbstractButton* b : box->buttons()) b->setToolTip(MessageButtonTip(box->standardButton(b), buttons));
  return box;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons) {
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, icon, title, text, buttons);
  // Placed once the box is up with its final size, over the window it belongs to.
  QTimer::singleShot(
      0, box.get(), [box = box.get(), parent] { PlaceOverOwner(*box, parent ? parent->window() : nullptr); });
  // exec returns the pressed standard button as an int; the box is destroyed when this returns.
  return static_cast<QMessageBox::StandardButton>(box->exec());
}
