#pragma once
// The escape-sequence terminal of a port: renders received bytes into a list
// of display lines that belongs to the window showing them. It understands
// CR, LF, BS, ESC [ J (clear) and ESC [ row ; column H (move the cursor).
//
// doterminal runs on the port's worker thread; the window changes the same
// lines on its own thread under the same lock (the memo lock), and moves the
// cursor with SetCursor.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum TCommandState { ST_IDLE, ST_ESC_RECEIVED, ST_BRACKET_RECEIVED, ST_SEMICOLON_RECEIVED };

// Terminal cursor: X is the 1-based column, Y the 0-based line.
struct TCursorPoint {
  std::int32_t X = 1;
  std::int32_t Y = 0;
};

// Change bits of the display (TSerialTerminal::Modified).
enum TDisplayChange : std::int32_t {
  DC_LineAdded = 1,
  DC_CharWritten = 2,
  DC_TopDropped = 4,
  DC_Cleared = 8,
};

class TSerialTerminal {
 public:
  // Renders one received byte (0 to 255).
  void doterminal(std::int32_t ch);
  // Empties the display lines, puts the cursor at column 1 of line 0 and
  // sets Modified to DC_Cleared. Does nothing while no display is installed.
  void ClearLog();

  // The display lines and their lock, owned by the window; both nullptr
  // (the default) means no display.
  void SetMemo(std::vector<std::string>* memo, std::mutex* memoLock) {
    FMemoLock.store(memoLock);
    FMemo.store(memo);
  }
  std::vector<std::string>* Memo() const { return FMemo.load(); }
  std::mutex* MemoLock() const { return FMemoLock.load(); }

  // Number of display lines kept.
  std::int32_t MaxLines() const { return FMaxLines.load(); }
  void SetMaxLines(std::int32_t n) { FMaxLines.store(n); }

  TCursorPoint Cursor() const { return {FCursorX.load(), FCursorY.load()}; }
  void SetCursor(std::int32_t x, std::int32_t y) {
    FCursorX.store(x);
    FCursorY.store(y);
  }

  std::int32_t Modified() const { return FModified.load(); }
  void SetModified(std::int32_t bits) { FModified.store(bits); }

  TCommandState CommandState() const { return FCommandState; }
  // Escape-sequence numbers; the worker clears them when it starts.
  void ResetParams() { Fparam1 = Fparam2 = 0; }
  std::int32_t Param1() const { return Fparam1; }
  std::int32_t Param2() const { return Fparam2; }

 private:
  void LineFeed();
  void WriteVisible(std::uint8_t ch);
  // Moves the cursor to line row - 1, column col, kept inside the display.
  void MoveCursor(std::int32_t row, std::int32_t col);

  // Escape state: touched only by the thread feeding bytes.
  TCommandState FCommandState = ST_IDLE;
  std::int32_t Fparam1 = 0;
  std::int32_t Fparam2 = 0;

  std::atomic<std::int32_t> FCursorX{1};
  std::atomic<std::int32_t> FCursorY{0};
  std::atomic<std::int32_t> FModified{0};
  std::atomic<std::int32_t> FMaxLines{100};
  std::atomic<std::vector<std::string>*> FMemo{nullptr};
  std::atomic<std::mutex*> FMemoLock{nullptr};
};
