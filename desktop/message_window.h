#pragma once
// The message window ("Show Message"): a short, time-stamped history of
// messages, newest on top, at most 20 lines.

#include <QWidget>
#include <string>

class QPlainTextEdit;
class QPushButton;

enum WaitShow { TwsAddOnly, TwsShowNoWait, TwsPause };

class NoWaitWindow : public QWidget {
  Q_OBJECT
 public:
  explicit NoWaitWindow(QWidget* parent = nullptr);

  // Logs msg, puts "hh:mm:ss " + msg on top of the history and shows it as
  // show asks (TWS_Pause returns once the user closed the message box).
  void Add(const std::string& msg, WaitShow show);
  void clear();
  // Brings the window up (to the front when it is already open).
  void DoAShow();
  void OkBtnClick();

  QPlainTextEdit* Memo1() const { return memo1_; }
  QPushButton* OkBtn() const { return okBtn_; }

 private:
  QPlainTextEdit* memo1_;
  QPushButton* okBtn_;
};
