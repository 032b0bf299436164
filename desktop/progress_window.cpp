#include "desktop/progress_window.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

TProgressFrm::TProgressFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Form1");
  setObjectName("ProgressFrm");
  ProgressBar1_ = new QProgressBar(this);
  ProgressBar1_->setObjectName("ProgressBar1");
  ProgressBar1_->setRange(0, 100);
  ProgressBar1_->setValue(50);
  ProgressBar1_->setMinimumWidth(570);
  CancelButton_ = new QPushButton("Cancel", this);
  CancelButton_->setObjectName("CancelButton");
  CancelButton_->setEnabled(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(ProgressBar1_, 1);
  layout->addWidget(CancelButton_);
  connect(CancelButton_, &QPushButton::clicked, this, [this] {
    // The window stays up so the user sees where the send stopped.
    if (FOnCancel) FOnCancel();
  });
}

void TProgressFrm::SetPercent(double x) {
  FPercent = x;
  SetBarValue(static_cast<int>(std::floor(x * 100)));
}

void TProgressFrm::SetBarValue(int percent) {
  ProgressBar1_->setValue(std::clamp(percent, 0, 100));
}

int TProgressFrm::BarValue() const {
  return ProgressBar1_->value();
}

void TProgressFrm::SetOnCancel(std::function<void()> onCancel) {
  FOnCancel = std::move(onCancel);
  CancelButton_->setEnabled(static_cast<bool>(FOnCancel));
}
