#pragma once
// The cutter properties dialog: edits the cutter settings record and the
// display units of an AppSettings.

#include <QDialog>

class AppSettings;

// Modal cutter properties dialog. Shows `settings` (the cutter settings
// record and units), and on OK writes the edited values back into `settings`
// and returns true; Cancel changes nothing and returns false.
bool ShowPropertiesDialog(QWidget* parent, AppSettings& settings);

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  PropertiesDialog(AppSettings& settings, QWidget* parent = nullptr);

 private:
  AppSettings& FSettings;
};
