/*
 * Builds the window's target rectangle, clamps it into the screen's free area and moves the window
 * there.
 */
#include "desktop/window_placement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void PlaceOverOwner(QWidget& window, const QWidget* owner) {
  // Uses the larger of the frame and client sizes, so the frame is never undersized.
  QRect place(QPoint(), window.frameGeometry().size().expandedTo(window.size()));
  if (owner)
    place.moveCenter(owner->frameGeometry().center());
  else
    place.moveTopLeft(window.frameGeometry().topLeft());
  if (const QScreen* screen = owner ? owner->screen() : window.screen()) {
    const QRect free = screen->availableGeometry();
    place.moveLeft(
        std::clamp(place.left(), free.left(), std::max(free.left(), free.right() + 1 - place.width())));
    place.moveTop(
        std::clamp(place.top(), free.top(), std::max(free.top(), free.bottom() + 1 - place.height())));
  }
  window.move(place.topLeft());
}
