#pragma once
// How a tool tip names the keys that do the same as its control.

#include <QKeySequence>
#include <QString>

// "Cut the job (Ctrl+P)".
inline QString TipWithKeys(const QString& tip, const QKeySequence& keys) {
  return tip + " (" + keys.toString(QKeySequence::NativeText) + ")";
}
