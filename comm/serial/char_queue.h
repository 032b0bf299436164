#pragma once
// CharQueue: the input queue of a serial port, a fixed-size ring buffer of
// the bytes its worker thread read and its owner thread takes. Every access
// to its positions and count happens under its own lock; a byte put into a
// full queue waits for room. The queue knows nothing of the port: what it
// must ask the port comes in as a CharQueueLink.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What a queue asks of the port it serves; every member may be empty.
struct CharQueueLink {
  std::function<bool()> dropsEverything;  // a null port: nothing is stored or read
  std::function<bool()> absent;           // the device is gone: nothing is read
  std::function<bool()> stopped;          // a stop, a close or an absent device ends a full-queue wait
  std::function<void()> whileFull;        // run between two steps of a full-queue wait
};

// A filter on bytes entering a queue: returns the byte to store, or -1 to drop it.
using OnPutByte = std::function<std::int32_t(std::int32_t value)>;

class CharQueue {
 public:
  // input chooses the trace kinds (input or output queue); link ties the
  // queue to its port (none for a queue of its own).
  CharQueue(bool input, std::int32_t bufferSize, CharQueueLink link = {});
  CharQueue(const CharQueue&) = delete;
  CharQueue& operator=(const CharQueue&) = delete;

  // Resizes the buffer to len bytes (at least 2) and empties the queue. A
  // queue of len bytes holds at most len - 1.
  void Setsize(std::int32_t len);
  std::int32_t Size() const;
  void SetSize(std::int32_t len) { Setsize(len); }

  // Puts one byte (its low 8 bits). Returns true when the byte was dropped
  // (null port, filter, cancel, exit or absent port) and false when stored.
  // A full queue waits in steps for room, ending only on cancel, exit or absence.
  bool PutByte(std::int16_t ichar);
  // The next byte (0 to 255), or -1 when there is none.
  int GetByte();
  // True when no byte is held; also true for a null port.
  bool empty() const;
  // The whole raw buffer, all Size() bytes.
  std::string DisplayBuffer() const;
  std::string Text() const { return DisplayBuffer(); }

  std::int32_t Count() const;
  // The highest count seen since the last Setsize.
  std::int32_t Max() const;
  bool Input() const { return input_; }

  // Installs (or with an empty function removes) the filter for bytes put in.
  void SetOnPutByte(OnPutByte filter);

  // Length of one step of the full-queue wait (1 s; tests shorten it). The
  // wait also ends early as soon as a byte is taken.
  void SetFullWaitStep(std::chrono::milliseconds step) { fullWaitMs_ = step.count(); }

 private:
  static bool Asks(const std::function<bool()>& question) { return question && question(); }
  bool NullPort() const { return Asks(link_.dropsEverything); }
  bool Stopped() const { return Asks(link_.stopped); }
  int Next(int pos) const { return pos + 1 == size_ ? 0 : pos + 1; }

  const bool input_;
  const CharQueueLink link_;

  mutable std::mutex lock_;
  std::condition_variable room_;  // signalled when a byte is taken or the queue emptied
  std::int32_t size_ = 0;
  int inp_ = 0;   // the next slot to write
  int outp_ = 0;  // the slot read last; the next byte is the slot after it
  std::vector<std::uint8_t> buf_;
  std::int32_t fcount_ = 0;
  std::int32_t max_ = 0;

  std::mutex filterLock_;  // guards onPutByte (installed on one thread, called on another)
  OnPutByte onPutByte_;
  std::atomic<bool> hasFilter_{false};  // lets PutByte skip the filter lock when none is installed

  std::atomic<std::int64_t> fullWaitMs_{1000};
};
