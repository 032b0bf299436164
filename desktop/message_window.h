#pragma once
// The message window ("Show Message"): a short, time-stamped history of
// messages, newest on top, at most 20 lines.

#include <QWidget>
#include <string>

class QPlainTextEdit;
class QPushButton;

enum TWaitShow { TWS_AddOnly, TWS_ShowNoWait, TWS_Pause };

class TNoWaitForm : public QWidget {
  Q_OBJECT
 public:
  explicit TNoWaitForm(QWidget* parent = nullptr);

  // Logs msg, puts "hh:mm:ss " + msg on top of the history and shows it as
  // show asks (TWS_Pause returns once the user closed the message box).
  void add(const std::string& msg, TWaitShow show);
  void clear();
  // Brings the window up (to the front when it is already open).
  void doashow();
  void OkBtnClick();

  QPlainTextEdit* Memo1() const { return Memo1_; }
  QPushButton* OkBtn() const { return OkBtn_; }

 private:
  QPlainTextEdit* Memo1_;
  QPushButton* OkBtn_;
};
