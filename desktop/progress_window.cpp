#include "desktop/progress_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "desktop/window_placement.h"

TProgressFrm::TProgressFrm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle("Form1");
  setObjectName("ProgressFrm");
  ProgressBar1_ = new QProgressBar(this);
  ProgressBar1_->setObjectName("ProgressBar1");
  ProgressBar1_->setRange(0, 100);
  ProgressBar1_->setValue(50);
  ProgressBar1_->setMinimumWidth(570);
  TransferLabel_ = new QLabel(this);
  TransferLabel_->setObjectName("TransferLabel");
  CancelButton_ = new QPushButton("Cancel", this);
  CancelButton_->setObjectName("CancelButton");
  CancelButton_->setEnabled(false);
  ProgressBar1_->setToolTip("How much of the job the cutter has acknowledged");
  TransferLabel_->setToolTip(
      "The bytes the cutter has acknowledged of the whole job, the rate and the time left");
  CancelButton_->setToolTip("Stop the send at once; the main window says how much the cutter received");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(ProgressBar1_, 0, 0);
  layout->addWidget(CancelButton_, 0, 1);
  layout->addWidget(TransferLabel_, 1, 0, 1, 2);
  connect(CancelButton_, &QPushButton::clicked, this, [this] {
    // The window stays up until the send has really stopped.
    if (FOnCancel) FOnCancel();
  });
}

void TProgressFrm::SetPercent(double x) {
  FPercent = x;
  SetBarValue(static_cast<int>(std::floor(x * 100)));
  if (!FMeter) return;
  FMeter->Update(std::llround(x * static_cast<double>(FMeter->Total())), TransferMeter::TClock::now());
  TransferLabel_->setText(QString::fromStdString(FMeter->ProgressText()));
}

void TProgressFrm::SetBarValue(int percent) {
  ProgressBar1_->setValue(std::clamp(percent, 0, 100));
}

int TProgressFrm::BarValue() const {
  return ProgressBar1_->value();
}

void TProgressFrm::StartTransfer(std::int64_t bytes) {
  FMeter.emplace(bytes, TransferMeter::TClock::now());
  TransferLabel_->setText(QString::fromStdString(FMeter->ProgressText()));
}

void TProgressFrm::Begin() {
  FMeter.reset();
  TransferLabel_->setText("connecting ...");
  SetPercent(0);
}

void TProgressFrm::ShowOverOwner() {
  // Placed by its size before it is shown, and again by its final size.
  ensurePolished();
  layout()->activate();
  resize(sizeHint().expandedTo(minimumSizeHint()));
  PlaceOverOwner(*this, parentWidget());
  show();
  PlaceOverOwner(*this, parentWidget());
  raise();
}

void TProgressFrm::Finish() {
  SetOnCancel({});
  FMeter.reset();
  hide();
}

void TProgressFrm::SetOnCancel(std::function<void()> onCancel) {
  FOnCancel = std::move(onCancel);
  CancelButton_->setEnabled(static_cast<bool>(FOnCancel));
}
