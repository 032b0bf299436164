/*
 * Wraps a labelled combo box of "All" plus panel numbers, where the index equals the panel number;
 * the row is shown only while there are panels.
 */
#include "desktop/panel_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

PanelChoiceWidget::PanelChoiceWidget(QWidget* parent) : QWidget(parent), list_(new QComboBox(this)) {
  setObjectName("PanelChoice");
  list_->setObjectName("PanelCB");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel("Panel", this));
  row->addWidget(list_);
  hide();
}

void PanelChoiceWidget::SetPanelCount(std::size_t count) {
  const int kept = Choice();
  list_->clear();
  list_->addItem("All");
  for (std::size_t n = 1; n <= count; ++n) list_->addItem(QString::number(n));
  // A kept panel stays if still in range; e.g. panel 3 with a new count of 2 falls back to All.
  list_->setCurrentIndex(static_cast<std::size_t>(kept) <= count ? kept : 0);
  setVisible(count > 0);
}

int PanelChoiceWidget::Choice() const {
  // An empty list gives index -1, read as All.
  return std::max(0, list_->currentIndex());
}
