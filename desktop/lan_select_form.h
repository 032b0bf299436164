#pragma once
// The discovered-cutter list's holder ("Lan Select"): one drop-down, LanCB,
// mirroring the port list's discovered cutters. No command shows it; the port
// list window keeps it filled.

#include <QDialog>

class QComboBox;
struct PortChoiceList;

class LanSelectForm : public QDialog {
  Q_OBJECT

 public:
  explicit LanSelectForm(QWidget* parent = nullptr);

  // Shows the entries of lanList and its selection.
  void RePopList(const PortChoiceList& lanList);
  QComboBox* LanCB() const { return lanCB_; }

 private:
  QComboBox* lanCB_;
};
