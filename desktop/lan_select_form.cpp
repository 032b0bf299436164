/*
 * Builds the one-combo-box dialog and refills it from a port choice list by handing the combo box
 * to ShowPortChoices.
 */
#include "desktop/lan_select_form.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/port_list.h"
#include "desktop/port_entry_text.h"

LanSelectForm::LanSelectForm(QWidget* parent) : QDialog(parent), lanCB_(new QComboBox) {
  setWindowTitle("Lan Select");
  lanCB_->setObjectName("LanCB");
  lanCB_->setToolTip("The cutters found on the local networks: address and answer");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lanCB_);
}

void LanSelectForm::RePopList(const PortChoiceList& lanList) {
  ShowPortChoices(*lanCB_, lanList);
}
