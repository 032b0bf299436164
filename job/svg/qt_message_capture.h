#pragma once
// Qt's own diagnostics during an import ("qt.svg: link #a is undefined!",
// font warnings of the offscreen platform) are not for the terminal: while a
// TQtMessageCapture lives, the messages Qt logs on its thread are kept for
// the import to turn into warnings or log lines. Messages of other threads
// go on to the handler that was installed before.

#include <string>
#include <vector>

struct TQtMessage {
  std::string category;  // "qt.svg", "default", ...
  std::string text;
};

class TQtMessageCapture {
 public:
  TQtMessageCapture();
  ~TQtMessageCapture();
  TQtMessageCapture(const TQtMessageCapture&) = delete;
  TQtMessageCapture& operator=(const TQtMessageCapture&) = delete;

  // The messages so far, in order.
  const std::vector<TQtMessage>& Messages() const { return messages_; }

 private:
  std::vector<TQtMessage> messages_;
  std::vector<TQtMessage>* outer_;  // the capture of this thread that was active before
};
