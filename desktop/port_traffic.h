#pragma once
// The display lines of the open port's traffic (strings_) and the port's
// traffic in the log: the main window's Logmessage handler. The open port's
// terminal writes into the same lines under the same lock, from its worker
// thread; Logmessage holds the lock for its whole work on the list.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class LogOutput;

// What Logmessage needs of the open port.
class TrafficPort {
 public:
  virtual ~TrafficPort() = default;
  virtual std::int32_t MaxLines() const = 0;
  virtual bool CharLog() const = 0;
  // Column x (1-based) of line y.
  virtual void SetCursor(std::int32_t x, std::int32_t y) = 0;
};

// A display line longer than this is cut (other text) or closed (a trace).
inline constexpr std::size_t kTrafficLineLimit = 100;
inline constexpr const char* kTruncatedSuffix = " ... truncate for display.";

// Trims blanks and control characters from both ends, drops characters 0 and
// writes every other character below 32 or above 126 as "#" + its code.
std::string PrintableTraffic(const std::string& text);

class PortTraffic {
 public:
  explicit PortTraffic(LogOutput& log) : log_(log) {}

  // Records one piece of port traffic; openPort is nullptr while no port is open.
  void Logmessage(const std::string& str, bool adddate, TrafficPort* openPort);

  // The lines and their lock, handed to the open port's terminal.
  std::vector<std::string>* Lines() { return &strings_; }
  std::mutex* Lock() { return &stringsLock_; }
  std::vector<std::string> Snapshot() const;
  bool NeedCrlf() const { return needCrlf_; }

 private:
  LogOutput& log_;
  mutable std::mutex stringsLock_;
  std::vector<std::string> strings_;
  bool needCrlf_ = false;  // a character trace line is open in the log
};
