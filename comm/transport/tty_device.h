#pragma once
// POSIX terminal I/O for a serial device: opening it raw, writing a chunk
// through a non-blocking descriptor, letting its output drain. Kept apart
// from Serial so the platform details sit in one place.

#include <cstdint>
#include <functional>
#include <string>

#include "settings/cutting_options.h"

// Opens path read-write, non-blocking, without becoming its controlling
// terminal, and sets it raw at baud, 8 data bits, no parity, one stop bit,
// VMIN 0, with the flow control asked for: none, the XON/XOFF bytes the
// device sends (the driver stops and restarts its output on them), or the
// RTS/CTS handshake. Returns the descriptor, or -1 with error set to the
// errno value (EINVAL for a name holding a NUL byte or a speed the platform
// does not know, ENOTTY for a file that is not a terminal).
int OpenSerialDevice(const std::string& path, std::int32_t baud, int& error,
                     SerialFlowControl flow = SerialFlowControl::SfNone);

enum class ChunkWrite {
  CwWritten,  // every byte was accepted
  CwStopped,  // keepGoing said stop; the rest was not written
  CwFailed,   // the device refused for good (error holds errno)
};

// Hooks of WriteChunkToDevice.
struct ChunkWriteHooks {
  // Asked before every try: false stops the write (cancel, exit, closing).
  std::function<bool()> keepGoing;
  // Called each time the driver's buffer is full, with the errno value,
  // before waiting for room (tracing, pumping events).
  std::function<void(int error)> onBufferFull;
  // Longest single wait for room before keepGoing is asked again.
  int pollMs = 20;
  // Gives up (CW_Failed with ETIMEDOUT) when the device has taken no byte for
  // this many milliseconds; 0 waits as long as keepGoing says.
  std::int64_t stallMs = 0;
  // Told every time bytes were accepted, with their number.
  std::function<void(std::int64_t bytes)> onWritten;
};

// Writes count bytes to fd, waiting while the driver's buffer is full (EAGAIN).
// lastResult is the result of the last write call.
ChunkWrite WriteChunkToDevice(int fd, const char* data, std::int64_t count, const ChunkWriteHooks& hooks,
                              int& lastResult, int& error);

// True for a read or write error that means the device is gone or unusable
// (as opposed to "try again").
bool IsPermanentDeviceError(int error);

enum class DrainOutcome {
  DrDrained,  // the driver has sent everything (or cannot tell what it holds)
  DrStopped,  // keepGoing said stop
  DrStalled,  // what the driver holds has not gone down for stallMs
};

// Waits until the device has sent what its driver holds, while keepGoing()
// says so and the driver's queue keeps going down, then lets the transmitter
// finish (tcdrain). Descriptors that cannot report their output queue are not
// waited for.
DrainOutcome DrainDeviceOutput(int fd, std::int64_t stallMs, const std::function<bool()>& keepGoing);

// Bytes written to fd that its driver still holds (0 when it cannot tell).
std::int64_t PendingDeviceOutput(int fd);

// Throws away what the driver still holds, so that closing does not wait for
// a device that has stopped taking data.
void DiscardDeviceOutput(int fd);

// The system's text for an errno value.
std::string SystemErrorText(int error);
