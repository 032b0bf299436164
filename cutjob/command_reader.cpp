/*
 * Scans command text for two-letter mnemonics and hands each, with its parameter text, to a
 * Reader. The Reader follows the pen's position, up or down state, absolute or relative mode,
 * selected tool and speeds, and turns every coordinate pair into a PlotMove for the callback. A
 * pen that goes down is held as a pending cut until the next move, or is flushed as a zero-length
 * move before a non-moving command and at Finish, so Finish must run after the last command.
 */
#include "cutjob/command_reader.h"

#include <array>
#include <cctype>
#include <charconv>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "settings/cutter_settings.h"

namespace {

bool IsLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Reads all of text as a number with "." as the point, whatever the locale.
bool ReadNumber(std::string_view text, double& value) {
#if defined(__cpp_lib_to_chars)
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
#else
  // LLVM's libc++ (19, and Apple's) has no from_chars for floating point.
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> value;
  // Peeking at end of file makes trailing characters such as "5a" fail instead of reading the
  // leading number.
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
#endif
}

// The numbers of a parameter text such as " 0,1 0,0 203,0" or "10,-5.5".
std::vector<long double> Numbers(std::string_view params) {
  std::vector<long double> numbers;
  std::size_t i = 0;
  while (i < params.size()) {
    const char c = params[i];
    if (c == ',' || c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < params.size() && params[end] != ',' && params[end] != ' ' && params[end] != '\t') ++end;
    // strtold is locale-dependent; the text always uses ".".
    double value = 0;
    // A token that is not wholly a number is dropped without stopping the scan, so the numbers
    // after it pair up shifted by one.
    if (ReadNumber(params.substr(i, end - i), value)) numbers.push_back(value);
    i = end;
  }
  return numbers;
}

class Reader {
 public:
  explicit Reader(const std::function<void(const PlotMove&)>& onMove) : onMove_(onMove) {}

  void Command(std::string_view mnemonic, std::string_view params) {
    // A pen that went down and stays put still cuts once: it is reported
    // before any command that does not move it on.
    if (mnemonic != "PD" && mnemonic != "PA" && mnemonic != "PR") FlushPendingCut();
    const std::vector<long double> n = Numbers(params);
    if (mnemonic == "PA" || mnemonic == "PR") {
      relative_ = mnemonic == "PR";
      MoveThrough(n);
    } else if (mnemonic == "PU" || mnemonic == "PD") {
      const bool wasDown = penDown_;
      penDown_ = mnemonic == "PD";
      // Only a change from up to down starts a cut; a PD while already down does not.
      if (penDown_ && !wasDown) pendingCut_ = true;
      MoveThrough(n);
    } else if (mnemonic == "SP" || mnemonic == "sp") {
      if (!n.empty()) tool_ = static_cast<int>(n[0]);
    } else if (mnemonic == "VS") {
      // "VS30,2" sets tool 2's speed, stored at index 1; a single value sets every tool, and a
      // tool number outside 1..kToolCount is ignored.
      if (n.size() >= 2 && n[1] >= 1 && n[1] <= kToolCount)
        toolSpeed_[static_cast<std::size_t>(n[1]) - 1] = n[0];
      else if (n.size() == 1)
        toolSpeed_.fill(n[0]);
    } else if (mnemonic == "UV") {
      if (!n.empty()) upSpeed_ = n[0];
    }
  }

  void Finish() { FlushPendingCut(); }

 private:
  void MoveThrough(const std::vector<long double>& n) {
    // An odd number left over at the end has no partner and moves nothing; in relative mode each
    // step adds to the position the previous step reached.
    for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
      const ExtendedPoint to =
          relative_ ? ExtendedPoint{at_.x + n[i], at_.y + n[i + 1]} : ExtendedPoint{n[i], n[i + 1]};
      Emit(to);
    }
  }

  void Emit(const ExtendedPoint& to) {
    PlotMove move;
    move.from = at_;
    move.to = to;
    move.penDown = penDown_;
    move.startsCut = pendingCut_;
    move.speed =
        penDown_ ? (tool_ >= 1 && tool_ <= kToolCount ? toolSpeed_[static_cast<std::size_t>(tool_) - 1] : 0)
                 : upSpeed_;
    pendingCut_ = false;
    at_ = to;
    onMove_(move);
  }

  void FlushPendingCut() {
    // Emitting to the current position gives the zero-length step and clears the pending flag, so
    // it is reported once.
    if (pendingCut_) Emit(at_);
  }

  // Only a reference is kept, so the callback must outlive the Reader, as it does for the local
  // reader below.
  const std::function<void(const PlotMove&)>& onMove_;
  ExtendedPoint at_{};
  bool penDown_ = false;
  bool relative_ = false;
  bool pendingCut_ = false;
  int tool_ = 1;
  std::array<long double, kToolCount> toolSpeed_{};
  long double upSpeed_ = 0;
};

}  // namespace

void ReadCommandText(std::string_view text, const std::function<void(const PlotMove&)>& onMove) {
  Reader reader(onMove);
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsLetter(text[i]) || i + 1 >= text.size() || !IsLetter(text[i + 1])) {
      ++i;
      continue;
    }
    const std::string_view mnemonic = text.substr(i, 2);
    std::size_t end = i + 2;
    while (end < text.size() && !IsLetter(text[end]) && text[end] != ';' && text[end] != '\n') ++end;
    reader.Command(mnemonic, text.substr(i + 2, end - i - 2));
    i = end;
  }
  reader.Finish();
}
