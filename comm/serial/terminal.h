#pragma once
// The escape-sequence terminal of a port: renders received bytes into a list
// of display lines that belongs to the window showing them. It understands
// CR, LF, BS, ESC [ J (clear) and ESC [ row ; column H (move the cursor).
//
// DoTerminal runs on the port's worker thread; the window changes the same
// lines on its own thread under the same lock (the memo lock), and moves the
// cursor with SetCursor.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum TerminalCommandState { StIdle, StEscReceived, StBracketReceived, StSemicolonReceived };

// Terminal cursor: X is the 1-based column, Y the 0-based line.
struct CursorPoint {
  std::int32_t x = 1;
  std::int32_t y = 0;
};

// Change bits of the display (SerialTerminal::Modified).
enum DisplayChange : std::int32_t {
  DcLineAdded = 1,
  DcCharWritten = 2,
  DcTopDropped = 4,
  DcCleared = 8,
};

class SerialTerminal {
 public:
  // Renders one received byte (0 to 255).
  void DoTerminal(std::int32_t ch);
  // Empties the display lines, puts the cursor at column 1 of line 0 and
  // sets Modified to DC_Cleared. Does nothing while no display is installed.
  void ClearLog();

  // The display lines and their lock, owned by the window; both nullptr
  // (the default) means no display.
  void SetMemo(std::vector<std::string>* memo, std::mutex* memoLock) {
    memoLock_.store(memoLock);
    memo_.store(memo);
  }
  std::vector<std::string>* Memo() const { return memo_.load(); }
  std::mutex* MemoLock() const { return memoLock_.load(); }

  // Number of display lines kept.
  std::int32_t MaxLines() const { return maxLines_.load(); }
  void SetMaxLines(std::int32_t n) { maxLines_.store(n); }

  CursorPoint Cursor() const { return {cursorX_.load(), cursorY_.load()}; }
  void SetCursor(std::int32_t x, std::int32_t y) {
    cursorX_.store(x);
    cursorY_.store(y);
  }

  std::int32_t Modified() const { return modified_.load(); }
  void SetModified(std::int32_t bits) { modified_.store(bits); }

  TerminalCommandState CommandState() const { return commandState_; }
  // Escape-sequence numbers; the worker clears them when it starts.
  void ResetParams() { param1_ = param2_ = 0; }
  std::int32_t Param1() const { return param1_; }
  std::int32_t Param2() const { return param2_; }

 private:
  void LineFeed();
  void WriteVisible(std::uint8_t ch);
  // Moves the cursor to line row - 1, column col, kept inside the display.
  void MoveCursor(std::int32_t row, std::int32_t col);

  // Escape state: touched only by the thread feeding bytes.
  TerminalCommandState commandState_ = StIdle;
  std::int32_t param1_ = 0;
  std::int32_t param2_ = 0;

  std::atomic<std::int32_t> cursorX_{1};
  std::atomic<std::int32_t> cursorY_{0};
  std::atomic<std::int32_t> modified_{0};
  std::atomic<std::int32_t> maxLines_{100};
  std::atomic<std::vector<std::string>*> memo_{nullptr};
  std::atomic<std::mutex*> memoLock_{nullptr};
};
