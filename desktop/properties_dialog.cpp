#include "desktop/properties_dialog.h"

#include "settings/app_settings.h"

PropertiesDialog::PropertiesDialog(AppSettings& settings, QWidget* parent) : QDialog(parent), FSettings(settings) {}

bool ShowPropertiesDialog(QWidget* parent, AppSettings& settings) {
  PropertiesDialog dialog(settings, parent);
  return dialog.exec() == QDialog::Accepted;
}
