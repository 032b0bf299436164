/*
 * Adapts a QWidget to the settings' position interface. Each setter changes one coordinate and
 * takes the other from the widget's current geometry.
 */
#pragma once
// A Qt window as the settings' window-position code sees it.

#include <QWidget>

#include "settings/form_position.h"

class QtPositionedWindow : public PositionedWindow {
 public:
  explicit QtPositionedWindow(QWidget& window) : window_(window) {}
  explicit QtPositionedWindow(const QWidget& window) : window_(const_cast<QWidget&>(window)) {}

  // Qt gives x and y at the outer frame but width and height without it.
  int Left() const override { return window_.x(); }
  int Top() const override { return window_.y(); }
  int Width() const override { return window_.width(); }
  int Height() const override { return window_.height(); }
  void SetLeft(int value) override { window_.move(value, window_.y()); }
  void SetTop(int value) override { window_.move(window_.x(), value); }
  void SetWidth(int value) override { window_.resize(value, window_.height()); }
  void SetHeight(int value) override { window_.resize(window_.width(), value); }

 private:
  QWidget& window_;
};
