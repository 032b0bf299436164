#pragma once
// Shared by the dialog tests: a check that a shown window's controls fit
// their texts and do not overlap, and pictures of windows for review.
//
// ORVEX_SCREENSHOT_DIR=<folder> makes the tests that look at a finished window
// save it there as <name>.png.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <string>
#include <vector>

// What is wrong with the layout of window, shown: a control narrower or lower
// than its text needs, two controls that overlap, one outside the window.
inline std::vector<std::string> LayoutProblems(QWidget& window) {
  window.show();
  QApplication::processEvents();
  const auto isControl = [](const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w);
  };
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || !isControl(w) || w->window() != &window) continue;
    bool inner = false;  // a part of another control (a list's own edit)
    for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget())
      inner = inner || isControl(p);
    if (!inner) controls.push_back(w);
  }
  const auto nameOf = [](const QWidget* w) {
    QString text = w->objectName();
    if (auto* l = qobject_cast<const QLabel*>(w)) text = "label '" + l->text() + "'";
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = "button '" + b->text() + "'";
    return (text.isEmpty() ? QString(w->metaObject()->className()) : text).toStdString();
  };
  const auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    QWidget* w = controls[i];
    const QSize need = qobject_cast<QLineEdit*>(w) ? w->minimumSizeHint() : w->sizeHint();
    if (w->width() < need.width() || w->height() < w->minimumSizeHint().height())
      problems.push_back(nameOf(w) + " is clipped");
    if (!window.rect().contains(rectOf(w))) problems.push_back(nameOf(w) + " lies outside the window");
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      if (rectOf(w).intersects(rectOf(controls[j])))
        problems.push_back(nameOf(w) + " overlaps " + nameOf(controls[j]));
  }
  return problems;
}

// Saves a picture of window as <name>.png when ORVEX_SCREENSHOT_DIR is set.
inline void SaveScreenshot(QWidget& window, const char* name) {
  const QString folder = qEnvironmentVariable("ORVEX_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  window.show();
  QApplication::processEvents();
  window.grab().save(folder + "/" + name + ".png");
}
