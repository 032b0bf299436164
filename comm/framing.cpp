/*
 * Applies the carriage-return rule to outgoing text and builds the log line for sent text.
 */
#include "comm/framing.h"

#include "settings/text_utils.h"

namespace {

constexpr std::size_t kLoggedChars = 400;

}  // namespace

bool GetsCarriageReturn(TransferKind kind, std::int64_t length) {
  // A command always gets the CR. A job of 4999 bytes gets one too, but a job of 5000 bytes does
  // not.
  return kind == TransferKind::Command || length < kCommandLimit;
}

std::string FramedText(const std::string& text, TransferKind kind) {
  if (!GetsCarriageReturn(kind, static_cast<std::int64_t>(text.size()))) return text;
  return text + '\r';
}

std::string SentMessageLogLine(const std::string& message) {
  std::string line =
      "(" + std::to_string(message.size()) + ")>" + PrintableString(message).substr(0, kLoggedChars);
  // The ellipsis goes by the raw length, not by the length of the printable form. A 450-byte
  // message shows its first 400 printable characters and then "...".
  if (message.size() > kLoggedChars) line += "...";
  return line;
}
