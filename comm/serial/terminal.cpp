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
  return std::min(kMaxParam, value * 10 + (ch - '0'));
}

// How a received byte shows on the display: itself when printable, else "#"
// and its decimal code.
std::string VisibleForm(std::uint8_t ch) {
  if (ch >= 32 && ch <= 126) return std::string(1, static_cast<char>(ch));
  return "#" + std::to_string(ch);
}
}  // namespace

void TSerialTerminal::doterminal(std::int32_t ch) {
  switch (FCommandState) {
    case ST_IDLE:
      if (ch == kLF) {
        LineFeed();
      } else if (ch == kCR) {
        FCursorX.store(1);
      } else if (ch == kBS) {
        FCursorX.store(std::max(1, FCursorX.load() - 1));
      } else if (ch == kESC) {
        Fparam1 = Fparam2 = 0;
        FCommandState = ST_ESC_RECEIVED;
      } else {
        WriteVisible(static_cast<std::uint8_t>(ch & 0xFF));
      }
      break;
    case ST_ESC_RECEIVED:
      FCommandState = ch == '[' ? ST_BRACKET_RECEIVED : ST_IDLE;
      break;
    case ST_BRACKET_RECEIVED:
      if (IsDigit(ch)) {
        Fparam1 = AddDigit(Fparam1, ch);
      } else if (ch == ';') {
        FCommandState = ST_SEMICOLON_RECEIVED;
      } else {
        if (ch == 'J') ClearLog();
        FCommandState = ST_IDLE;
      }
      break;
    case ST_SEMICOLON_RECEIVED:
      if (IsDigit(ch)) {
        Fparam2 = AddDigit(Fparam2, ch);
      } else {
        if (ch == 'H') MoveCursor(Fparam1, Fparam2);
        FCommandState = ST_IDLE;
      }
      break;
  }
}

void TSerialTerminal::LineFeed() {
  std::vector<std::string>* memo = FMemo.load();
  std::mutex* memoLock = FMemoLock.load();
  if (!memo || !memoLock) {
    FCursorY.store(std::min(FCursorY.load() + 1, std::max(0, FMaxLines.load() - 1)));
    return;
  }
  std::lock_guard<std::mutex> guard(*memoLock);
  std::int32_t y = FCursorY.load() + 1;
  if (y >= FMaxLines.load()) {
    --y;
    if (!memo->empty()) memo->erase(memo->begin());
    FModified.fetch_or(DC_TopDropped);
  }
  FCursorY.store(y);
  memo->emplace_back();
  FModified.fetch_or(DC_LineAdded);
}

void TSerialTerminal::WriteVisible(std::uint8_t ch) {
  std::vector<std::string>* memo = FMemo.load();
  std::mutex* memoLock = FMemoLock.load();
  const std::string shown = VisibleForm(ch);
  const std::int32_t x = FCursorX.load();
  if (memo && memoLock) {
    std::lock_guard<std::mutex> guard(*memoLock);
    const auto y = static_cast<std::size_t>(std::max(0, FCursorY.load()));
    while (memo->size() <= y) memo->emplace_back();
    std::string& line = (*memo)[y];
    const auto col = static_cast<std::size_t>(x - 1);
    if (line.size() < col + shown.size()) line.resize(col + shown.size(), ' ');
    line.replace(col, shown.size(), shown);
  }
  // The cursor moves past everything written, so "#27" is not overwritten by
  // the next byte.
  FCursorX.store(x + static_cast<std::int32_t>(shown.size()));
  FModified.fetch_or(DC_CharWritten);
}

void TSerialTerminal::MoveCursor(std::int32_t row, std::int32_t col) {
  const std::int32_t lastLine = std::max(0, FMaxLines.load() - 1);
  FCursorX.store(std::max(1, col));
  FCursorY.store(std::clamp(row - 1, 0, lastLine));
}

void TSerialTerminal::ClearLog() {
  std::vector<std::string>* memo = FMemo.load();
  std::mutex* memoLock = FMemoLock.load();
  if (!memo || !memoLock) return;
  std::lock_guard<std::mutex> guard(*memoLock);
  memo->clear();
  SetCursor(1, 0);
  FModified.store(DC_Cleared);
}
