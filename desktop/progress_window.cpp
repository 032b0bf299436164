/*
 * Drives the progress window through a send. Begin clears the transfer and zeroes the bar, and
 * StartTransfer starts a meter for the byte total. SetPercent moves the bar and, once a meter
 * exists, feeds it the acknowledged bytes and shows its text. Finish drops the Cancel action and
 * the meter and hides the window. Cancel is enabled only while an action is set.
 */
#include "desktop/progress_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "desktop/window_placement.h"

ProgressWindow::ProgressWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle("Form1");
  setObjectName("ProgressFrm");
  progressBar1_ = new QProgressBar(this);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setRange(0, 100);
  // Starts at 50 to match percent_'s initial 0.5 until Begin runs.
  progressBar1_->setValue(50);
  progressBar1_->setMinimumWidth(570);
  transferLabel_ = new QLabel(this);
  transferLabel_->setObjectName("TransferLabel");
  cancelButton_ = new QPushButton("Cancel", this);
  cancelButton_->setObjectName("CancelButton");
  cancelButton_->setEnabled(false);
  progressBar1_->setToolTip("How much of the job the cutter has acknowledged");
  transferLabel_->setToolTip(
      "The bytes the cutter has acknowledged of the whole job, the rate and the time left");
  cancelButton_->setToolTip("Stop the send at once; the main window says how much the cutter received");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(progressBar1_, 0, 0);
  layout->addWidget(cancelButton_, 0, 1);
  layout->addWidget(transferLabel_, 1, 0, 1, 2);
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    // The window stays up until the send has really stopped.
    if (onCancel_) onCancel_();
  });
}

void ProgressWindow::SetPercent(double x) {
  percent_ = x;
  // Fraction to whole percent, rounded down: 0.257 gives 25; SetBarValue then clamps it to 0..100.
  SetBarValue(static_cast<int>(std::floor(x * 100)));
  if (!meter_) return;
  // The meter gets the byte count the fraction implies: 0.25 of a 4000-byte total is 1000 bytes.
  meter_->Update(std::llround(x * static_cast<double>(meter_->Total())), TransferMeter::Clock::now());
  transferLabel_->setText(QString::fromStdString(meter_->ProgressText()));
}

void ProgressWindow::SetBarValue(int percent) {
  progressBar1_->setValue(std::clamp(percent, 0, 100));
}

int ProgressWindow::BarValue() const {
  return progressBar1_->value();
}

void ProgressWindow::StartTransfer(std::int64_t bytes) {
  // Replaces any earlier meter; its clock starts now, so the rate and time left count from this
  // call.
  meter_.emplace(bytes, TransferMeter::Clock::now());
  transferLabel_->setText(QString::fromStdString(meter_->ProgressText()));
}

void ProgressWindow::Begin() {
  meter_.reset();
  transferLabel_->setText("connecting ...");
  // Runs after the reset, so SetPercent only moves the bar and leaves the "connecting ..." text in
  // place.
  SetPercent(0);
}

void ProgressWindow::ShowOverOwner() {
  // Placed by its size before it is shown, and again by its final size.
  ensurePolished();
  layout()->activate();
  resize(sizeHint().expandedTo(minimumSizeHint()));
  PlaceOverOwner(*this, parentWidget());
  show();
  PlaceOverOwner(*this, parentWidget());
  raise();
}

void ProgressWindow::Finish() {
  SetOnCancel({});
  meter_.reset();
  hide();
}

void ProgressWindow::SetOnCancel(std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  cancelButton_->setEnabled(static_cast<bool>(onCancel_));
}
