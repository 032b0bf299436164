/*
 * Turns port entries into combo box text with control characters shown as "?", and refills a combo
 * box from a port choice list while its signals are blocked.
 */
#include "desktop/port_entry_text.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "app/port_list.h"

QString PortEntryDisplayText(const std::string& text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (QChar& c : shown)
    if (c.category() == QChar::Other_Control) c = u'?';
  return shown;
}

void ShowPortChoices(QComboBox& box, const PortChoiceList& list) {
  const QSignalBlocker quiet(&box);
  box.clear();
  for (const PortEntry& entry : list.items) box.addItem(PortEntryDisplayText(entry.text));
  // No itemIndex gives -1, leaving nothing selected.
  box.setCurrentIndex(list.itemIndex ? static_cast<int>(*list.itemIndex) : -1);
}
