#include "desktop/lan_select_form.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/port_list.h"
#include "desktop/port_entry_text.h"

LanSelectForm::LanSelectForm(QWidget* parent) : QDialog(parent), FLanCB(new QComboBox) {
  setWindowTitle("Lan Select");
  FLanCB->setObjectName("LanCB");
  FLanCB->setToolTip("The cutters found on the local networks: address and answer");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FLanCB);
}

void LanSelectForm::repoplist(const TPortChoiceList& lanList) {
  ShowPortChoices(*FLanCB, lanList);
}
