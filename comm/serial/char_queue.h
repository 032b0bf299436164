#pragma once
// TCharQueue: the input queue of a serial port, a fixed-size ring buffer of
// the bytes its worker thread read and its owner thread takes. Every access
// to its positions and count happens under its own lock; a byte put into a
// full queue waits for room. The queue knows nothing of the port: what it
// must ask the port comes in as a TCharQueueLink.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What a queue asks of the port it serves; every member may be empty.
struct TCharQueueLink {
  std::function<bool()> dropsEverything;  // a null port: nothing is stored or read
  std::function<bool()> absent;           // the device is gone: nothing is read
  std::function<bool()> stopped;          // a stop, a close or an absent device ends a full-queue wait
  std::function<void()> whileFull;        // run between two steps of a full-queue wait
};

// A filter on bytes entering a queue: returns the byte to store, or -1 to drop it.
using TOnPutByte = std::function<std::int32_t(std::int32_t value)>;

class TCharQueue {
 public:
  // input chooses the trace kinds (input or output queue); link ties the
  // queue to its port (none for a queue of its own).
  TCharQueue(bool input, std::int32_t BufferSize, TCharQueueLink link = {});
  TCharQueue(const TCharQueue&) = delete;
  TCharQueue& operator=(const TCharQueue&) = delete;

  // Resizes the buffer to len bytes (at least 2) and empties the queue. A
  // queue of len bytes holds at most len - 1.
  void setsize(std::int32_t len);
  std::int32_t Size() const;
  void SetSize(std::int32_t len) { setsize(len); }

  // Puts one byte (its low 8 bits). Returns true when the byte was dropped
  // (null port, filter, cancel, exit or absent port) and false when stored.
  // A full queue waits in steps for room, ending only on cancel, exit or absence.
  bool put_byte(std::int16_t ichar);
  // The next byte (0 to 255), or -1 when there is none.
  int get_byte();
  // True when no byte is held; also true for a null port.
  bool empty() const;
  // The whole raw buffer, all Size() bytes.
  std::string displaybuffer() const;
  std::string text() const { return displaybuffer(); }

  std::int32_t count() const;
  // The highest count seen since the last setsize.
  std::int32_t max() const;
  bool Input() const { return Finput; }

  // Installs (or with an empty function removes) the filter for bytes put in.
  void SetOnPutByte(TOnPutByte filter);

  // Length of one step of the full-queue wait (1 s; tests shorten it). The
  // wait also ends early as soon as a byte is taken.
  void SetFullWaitStep(std::chrono::milliseconds step) { FFullWaitMs = step.count(); }

 private:
  static bool Asks(const std::function<bool()>& question) { return question && question(); }
  bool NullPort() const { return Asks(link_.dropsEverything); }
  bool Stopped() const { return Asks(link_.stopped); }
  int Next(int pos) const { return pos + 1 == Fsize ? 0 : pos + 1; }

  const bool Finput;
  const TCharQueueLink link_;

  mutable std::mutex lock;
  std::condition_variable FRoom;  // signalled when a byte is taken or the queue emptied
  std::int32_t Fsize = 0;
  int inp = 0;   // the next slot to write
  int outp = 0;  // the slot read last; the next byte is the slot after it
  std::vector<std::uint8_t> buf;
  std::int32_t fcount = 0;
  std::int32_t FMax = 0;

  std::mutex FFilterLock;  // guards onPutByte (installed on one thread, called on another)
  TOnPutByte onPutByte;
  std::atomic<bool> FHasFilter{false};  // lets put_byte skip the filter lock when none is installed

  std::atomic<std::int64_t> FFullWaitMs{1000};
};
