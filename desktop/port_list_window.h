#pragma once
// The port list window (usbdevform): a view over the port list model.

#include <QDialog>

class TPortList;

// Shows the port list window over `list`; returns true on OK. The caller
// rebuilds its own port list and saves the settings afterwards.
bool ShowPortListWindow(QWidget* parent, TPortList& list);

class PortListWindow : public QDialog {
  Q_OBJECT

 public:
  PortListWindow(TPortList& list, QWidget* parent = nullptr);

 private:
  TPortList& FList;
};
