/*
 * Interprets bytes from a serial line as a small terminal. Plain bytes are written into a shared
 * list of display lines, while LF, CR and BS move the cursor and ESC starts a sequence parsed by a
 * state machine. The state and two numeric parameters persist between DoTerminal calls, so a
 * sequence may arrive over several bytes. The line list and its mutex are reached through atomic
 * pointers, and when either is null only the cursor moves. Each change ORs a flag into modified_.
 */
#include "comm/serial/terminal.h"

#include <algorithm>

namespace {
constexpr std::int32_t kLF = 10;
constexpr std::int32_t kCR = 13;
constexpr std::int32_t kBS = 8;
constexpr std::int32_t kESC = 27;

bool IsDigit(std::int32_t ch) {
  return ch >= '0' && ch <= '9';
}

// Escape numbers stop growing here: a long run of digits from the line must
// neither overflow nor ask for an absurdly wide display line.
constexpr std::int32_t kMaxParam = 9999;
std::int32_t AddDigit(std::int32_t value, std::int32_t ch) {
  // The value stays at most 9999, so 9999*10+9 is the largest sum and fits easily; 999 then '5'
  // gives 9999.
  return std::min(kMaxParam, value * 10 + (ch - '0'));
}

// How a received byte shows on the display: itself when printable, else "#"
// and its decimal code.
std::string VisibleForm(std::uint8_t ch) {
  if (ch >= 32 && ch <= 126) return std::string(1, static_cast<char>(ch));
  return "#" + std::to_string(ch);
}
}  // namespace

void SerialTerminal::DoTerminal(std::int32_t ch) {
  switch (commandState_) {
    case StIdle:
      if (ch == kLF) {
        LineFeed();
      } else if (ch == kCR) {
        cursorX_.store(1);
      } else if (ch == kBS) {
        // Columns are 1-based, so BS at column 1 stays there.
        cursorX_.store(std::max(1, cursorX_.load() - 1));
      } else if (ch == kESC) {
        param1_ = param2_ = 0;
        commandState_ = StEscReceived;
      } else {
        WriteVisible(static_cast<std::uint8_t>(ch & 0xFF));
      }
      break;
    case StEscReceived:
      // Any byte other than '[' after ESC ends the sequence with no effect.
      commandState_ = ch == '[' ? StBracketReceived : StIdle;
      break;
    case StBracketReceived:
      if (IsDigit(ch)) {
        param1_ = AddDigit(param1_, ch);
      } else if (ch == ';') {
        commandState_ = StSemicolonReceived;
      } else {
        // ESC [ n J clears the display whatever n is; any other final byte is dropped.
        if (ch == 'J') ClearLog();
        commandState_ = StIdle;
      }
      break;
    case StSemicolonReceived:
      if (IsDigit(ch)) {
        param2_ = AddDigit(param2_, ch);
      } else {
        // ESC [ row ; col H moves the cursor; any other final byte is ignored.
        if (ch == 'H') MoveCursor(param1_, param2_);
        commandState_ = StIdle;
      }
      break;
  }
}

void SerialTerminal::LineFeed() {
  std::vector<std::string>* memo = memo_.load();
  std::mutex* memoLock = memoLock_.load();
  if (!memo || !memoLock) {
    cursorY_.store(std::min(cursorY_.load() + 1, std::max(0, maxLines_.load() - 1)));
    return;
  }
  std::lock_guard<std::mutex> guard(*memoLock);
  std::int32_t y = cursorY_.load() + 1;
  // At maxLines the top line is dropped and the cursor stays on the last row, so the display
  // scrolls.
  if (y >= maxLines_.load()) {
    --y;
    if (!memo->empty()) memo->erase(memo->begin());
    modified_.fetch_or(DcTopDropped);
  }
  cursorY_.store(y);
  memo->emplace_back();
  modified_.fetch_or(DcLineAdded);
}

void SerialTerminal::WriteVisible(std::uint8_t ch) {
  std::vector<std::string>* memo = memo_.load();
  std::mutex* memoLock = memoLock_.load();
  const std::string shown = VisibleForm(ch);
  const std::int32_t x = cursorX_.load();
  if (memo && memoLock) {
    std::lock_guard<std::mutex> guard(*memoLock);
    const auto y = static_cast<std::size_t>(std::max(0, cursorY_.load()));
    while (memo->size() <= y) memo->emplace_back();
    std::string& line = (*memo)[y];
    const auto col = static_cast<std::size_t>(x - 1);
    // The line is padded with spaces up to the cursor column, which is x-1 because columns are
    // 1-based.
    if (line.size() < col + shown.size()) line.resize(col + shown.size(), ' ');
    line.replace(col, shown.size(), shown);
  }
  // The cursor moves past everything written, so "#27" is not overwritten by
  // the next byte.
  cursorX_.store(x + static_cast<std::int32_t>(shown.size()));
  modified_.fetch_or(DcCharWritten);
}

void SerialTerminal::MoveCursor(std::int32_t row, std::int32_t col) {
  const std::int32_t lastLine = std::max(0, maxLines_.load() - 1);
  cursorX_.store(std::max(1, col));
  // The row is 1-based and becomes a 0-based y clamped to the display, so row 0 and row 1 both
  // give y 0.
  cursorY_.store(std::clamp(row - 1, 0, lastLine));
}

void SerialTerminal::ClearLog() {
  std::vector<std::string>* memo = memo_.load();
  std::mutex* memoLock = memoLock_.load();
  if (!memo || !memoLock) return;
  std::lock_guard<std::mutex> guard(*memoLock);
  memo->clear();
  SetCursor(1, 0);
  // store replaces any earlier flags, leaving only DcCleared.
  modified_.store(DcCleared);
}
