/*
 * Keeps the port traffic display as a list of lines and mirrors each message into the log.
 * Logmessage makes the text printable, then either appends it to the open trace line (text
 * starting with "<" or ">") or adds it as a line of its own. It then trims the list to the open
 * port's MaxLines and moves the port's cursor. strings_ and needCrlf_ are shared under
 * stringsLock_, which Snapshot also takes.
 */
#include "desktop/port_traffic.h"

#include <algorithm>
#include <chrono>

#include "settings/log.h"

namespace {

bool IsTrace(const std::string& text) {
  return !text.empty() && (text[0] == '<' || text[0] == '>');
}

bool IsBlankOrControl(unsigned char c) {
  // Space and everything below it, and DEL, count as blank for trimming the ends.
  return c <= 32 || c == 127;
}

}  // namespace

std::string PrintableTraffic(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlankOrControl(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && IsBlankOrControl(static_cast<unsigned char>(text[last - 1]))) --last;
  std::string out;
  out.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Inner NUL bytes are dropped; other unprintable bytes become "#" and their decimal value,
    // e.g. a tab becomes "#9" and byte 200 "#200".
    if (c == 0) continue;
    if (c < 32 || c > 126)
      out += "#" + std::to_string(c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::vector<std::string> PortTraffic::Snapshot() const {
  const std::lock_guard<std::mutex> guard(stringsLock_);
  return strings_;
}

void PortTraffic::Logmessage(const std::string& str, bool adddate, TrafficPort* openPort) {
  log_.AddToLog("TMainFrm.logmessage", true, true);
  std::string text = str;
  if (adddate) text = LogTimePrefix(std::chrono::system_clock::now()) + " " + text;

  const std::lock_guard<std::mutex> guard(stringsLock_);
  text = PrintableTraffic(text);
  const bool trace = IsTrace(text);
  // strings_.back() below needs a line to exist before the first trace.
  if (strings_.empty() && trace) strings_.emplace_back();

  // The log: a trace continues the open line until the display line is full.
  if (!trace && openPort && openPort->CharLog() && needCrlf_) log_.AddToLog("\r\n", false, false);
  log_.AddToLog(text, false, false);
  if (trace) {
    needCrlf_ = true;
    // Once the open line is over kTrafficLineLimit, the log line ends and the next trace starts a
    // new display line.
    if (strings_.back().size() > kTrafficLineLimit) {
      log_.AddToLog("\r\n", false, false);
      needCrlf_ = false;
    }
  } else {
    log_.AddToLog("\r\n", false, false);
    needCrlf_ = false;
  }

  if (openPort) {
    // A negative MaxLines counts as zero, which empties the list before the new text goes in.
    const auto maxLines = static_cast<std::size_t>(std::max<std::int32_t>(openPort->MaxLines(), 0));
    while (strings_.size() > maxLines && !strings_.empty()) strings_.erase(strings_.begin());
  }

  if (trace) {
    // A trace joins the last line unless that line is already over the limit, so a trace line can
    // exceed the limit by up to one message.
    if (strings_.empty() || strings_.back().size() > kTrafficLineLimit) strings_.emplace_back();
    strings_.back() += text;
  } else if (text.size() > kTrafficLineLimit) {
    // Plain messages longer than kTrafficLineLimit are cut to it and marked with kTruncatedSuffix.
    strings_.push_back(text.substr(0, kTrafficLineLimit) + kTruncatedSuffix);
  } else {
    strings_.push_back(text);
  }

  if (openPort) openPort->SetCursor(1, static_cast<std::int32_t>(strings_.size()));
}
