#pragma once
// Port list entries in a drop-down list. Entries may hold what a cutter sent
// over the network, so control characters are shown as "?" rather than
// passed to the widget.

#include <QString>
#include <string>

class QComboBox;
struct PortChoiceList;

QString PortEntryDisplayText(const std::string& text);

// Replaces the items of box by the entries of list and selects its selected
// entry (none when it has none), without raising the box's change signals.
void ShowPortChoices(QComboBox& box, const PortChoiceList& list);
