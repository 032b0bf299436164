/*
 * Keeps a transfer's accepted byte count and latest time, and derives the fraction, rate and time
 * left from them for the progress and final texts. LinePace sets a floor under the time left,
 * taken from a line's speed and its pauses between chunks.
 */
#include "comm/transfer_meter.h"

#include <algorithm>
#include <cmath>

#include "settings/number_text.h"

namespace {

std::string OneDecimal(double value) {
  std::string text = ExtToStr(value, 1);
  // Appends ".0" when the text has no decimal point, so whole values read like "3.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

TransferMeter::TransferMeter(std::int64_t totalBytes, Clock::time_point start)
    : total_(std::max<std::int64_t>(totalBytes, 0)), start_(start), now_(start) {}

void TransferMeter::Update(std::int64_t accepted, Clock::time_point now) {
  // accepted_ never exceeds total_, which the constructor makes non-negative, so the clamp bounds
  // are always in order. With 500 of 1000 accepted, 300 keeps 500 and 1200 becomes 1000.
  accepted_ = std::clamp(accepted, accepted_, total_);
  now_ = std::max(now, now_);
}

double TransferMeter::Fraction() const {
  return total_ == 0 ? 1.0 : static_cast<double>(accepted_) / static_cast<double>(total_);
}

double TransferMeter::Seconds() const {
  return std::chrono::duration<double>(now_ - start_).count();
}

double TransferMeter::Rate() const {
  const double seconds = Seconds();
  return seconds > 0 ? static_cast<double>(accepted_) / seconds : 0;
}

double LinePace::SecondsFor(std::int64_t bytes) const {
  const double onTheLine = bytesPerSecond > 0 ? static_cast<double>(bytes) / bytesPerSecond : 0;
  if (chunkBytes <= 0) return onTheLine;
  // Chunks are rounded up. 2500 bytes in 1000-byte chunks with 0.5 s pauses need 3 pauses, 1.5 s;
  // at 960 B/s the line alone needs about 2.6 s, and the larger time is returned.
  const std::int64_t chunks = (bytes + chunkBytes - 1) / chunkBytes;
  return std::max(onTheLine, static_cast<double>(chunks) * pauseSeconds);
}

std::optional<double> TransferMeter::SecondsLeft() const {
  const std::int64_t rest = total_ - accepted_;
  std::optional<double> left;
  if (accepted_ > 0 && Rate() > 0) left = static_cast<double>(rest) / Rate();
  // With a pace set, an estimate exists even before the first byte, taken from the pace alone.
  if (pace_) left = std::max(left.value_or(0), pace_->SecondsFor(rest));
  return left;
}

std::string TransferMeter::ProgressText() const {
  // floor keeps 99.9% from showing as 100%.
  std::string text = std::to_string(static_cast<int>(std::floor(Fraction() * 100))) + "% " +
                     GroupedNumber(accepted_) + " of " + GroupedNumber(total_) + " bytes";
  if (Rate() > 0) text += ", " + OneDecimal(Rate() / 1000) + " kB/s";
  if (const auto left = SecondsLeft()) text += ", " + std::to_string(std::llround(*left)) + " s left";
  return text;
}

std::string GroupedNumber(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose count of remaining digits is a multiple of three: for
    // 512340 that is before index 3, giving "512,340".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return value < 0 ? "-" + text : text;
}

std::string SentLine(std::int64_t bytes, const std::string& port, double seconds) {
  return "sent " + GroupedNumber(bytes) + " bytes to " + port + " in " + OneDecimal(seconds) + " s";
}
