#include "desktop/port_list_window.h"

#include "comm/port_list.h"

PortListWindow::PortListWindow(TPortList& list, QWidget* parent) : QDialog(parent), FList(list) {}

bool ShowPortListWindow(QWidget* parent, TPortList& list) {
  PortListWindow window(list, parent);
  return window.exec() == QDialog::Accepted;
}
