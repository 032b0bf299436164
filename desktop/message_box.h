#pragma once
// Every message box of the app: centred over the window it belongs to (kept
// on the screen), with a tool tip on each of its buttons.

#include <QMessageBox>
#include <QString>
#include <memory>

// The box, not yet shown: Return presses OK or Yes, Esc Cancel or No.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Shows text modally over parent and returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);
