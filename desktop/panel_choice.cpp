#include "desktop/panel_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

TPanelChoice::TPanelChoice(QWidget* parent) : QWidget(parent), FList(new QComboBox(this)) {
  setObjectName("PanelChoice");
  FList->setObjectName("PanelCB");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel("Panel", this));
  row->addWidget(FList);
  hide();
}

void TPanelChoice::SetPanelCount(std::size_t count) {
  const int kept = Choice();
  FList->clear();
  FList->addItem("All");
  for (std::size_t n = 1; n <= count; ++n) FList->addItem(QString::number(n));
  FList->setCurrentIndex(static_cast<std::size_t>(kept) <= count ? kept : 0);
  setVisible(count > 0);
}

int TPanelChoice::Choice() const {
  return std::max(0, FList->currentIndex());
}
