#pragma once
// Qt's own diagnostics during an import ("qt.svg: link #a is undefined!",
// font warnings of the offscreen platform) are not for the terminal: while a
// QtMessageCapture lives, the messages Qt logs on its thread are kept for
// the import to turn into warnings or log lines. Messages of other threads
// go on to the handler that was installed before.

#include <string>
#include <vector>

struct QtMessage {
  std::string category;  // "qt.svg", "default", ...
  std::string text;
};

class QtMessageCapture {
 public:
  QtMessageCapture();
  ~QtMessageCapture();
  QtMessageCapture(const QtMessageCapture&) = delete;
  QtMessageCapture& operator=(const QtMessageCapture&) = delete;

  // The messages so far, in order.
  const std::vector<QtMessage>& Messages() const { return messages_; }

 private:
  std::vector<QtMessage> messages_;
  std::vector<QtMessage>* outer_;  // the capture of this thread that was active before
};
