#pragma once
// The progress window ("Form1"): one bar, 0 to 100, showing how much of a long
// transmission has been sent, a line with the bytes the cutter has accepted,
// the rate and the time left, and a Cancel button that stops that
// transmission. It belongs to the main window, opens centred over it and is
// hidden when the send ends. Touched only on the user-interface thread; a
// worker reaches it through the main window's message queue.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "comm/transfer_meter.h"

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget* owner = nullptr);

  // Sets the bar to x (fraction done, 0 to 1) times 100, rounded down; with
  // a transfer started, also the bytes, rate and time left.
  void SetPercent(double x);
  double Percent() const { return percent_; }
  // Sets the bar to a whole percentage without touching Percent().
  void SetBarValue(int percent);
  int BarValue() const;

  // A send of bytes begins now: the text line counts from here.
  void StartTransfer(std::int64_t bytes);
  // The running transfer (none before a send started).
  const std::optional<TransferMeter>& Transfer() const { return meter_; }

  // A new send: the bar at 0, no transfer yet.
  void Begin();
  // Shows the window centred over its owner and kept on the owner's screen.
  void ShowOverOwner();
  // Hides the window and forgets the transfer.
  void Finish();

  // Run when the user presses Cancel; none: the button is disabled.
  void SetOnCancel(std::function<void()> onCancel);
  QProgressBar* ProgressBar1() const { return progressBar1_; }
  QLabel* TransferLabel() const { return transferLabel_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  QProgressBar* progressBar1_;
  QLabel* transferLabel_;
  QPushButton* cancelButton_;
  double percent_ = 0.5;
  std::optional<TransferMeter> meter_;
  std::function<void()> onCancel_;
};
