#pragma once
// Where a dialog or a small window opens: centred over the window it belongs
// to, and always wholly on that window's screen, so its buttons can be reached.

class QWidget;

// Moves window (by its frame, once known) so that it is centred over owner's
// frame and inside the screen's free area; with no owner, onto its own screen.
void PlaceOverOwner(QWidget& window, const QWidget* owner);
