#pragma once
// The progress window ("Form1"): one bar, 0 to 100, showing how much of a long
// transmission has been sent, and a Cancel button that stops that
// transmission. Touched only on the user-interface thread; a worker reaches
// it through the main window's message queue.

#include <QWidget>
#include <functional>

class QProgressBar;
class QPushButton;

class TProgressFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TProgressFrm(QWidget* parent = nullptr);

  // Sets the bar to x (fraction done, 0 to 1) times 100, rounded down.
  void SetPercent(double x);
  double Percent() const { return FPercent; }
  // Sets the bar to a whole percentage without touching Percent().
  void SetBarValue(int percent);
  int BarValue() const;

  // Run when the user presses Cancel; none: the button is disabled.
  void SetOnCancel(std::function<void()> onCancel);
  QProgressBar* ProgressBar1() const { return ProgressBar1_; }
  QPushButton* CancelButton() const { return CancelButton_; }

 private:
  QProgressBar* ProgressBar1_;
  QPushButton* CancelButton_;
  double FPercent = 0.5;
  std::function<void()> FOnCancel;
};
