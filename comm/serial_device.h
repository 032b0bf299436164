#pragma once
// POSIX terminal I/O for a serial device: opening it raw, writing a chunk
// through a non-blocking descriptor, letting its output drain. Kept apart
// from TSerial so the platform details sit in one place.

#include <cstdint>
#include <functional>
#include <string>

// Opens path read-write, non-blocking, without becoming its controlling
// terminal, and sets it raw at baud, 8 data bits, no parity, one stop bit,
// no flow control, VMIN 0. Returns the descriptor, or -1 with error set to
// the errno value (EINVAL for a name holding a NUL byte or a speed the
// platform does not know, ENOTTY for a file that is not a terminal).
int OpenSerialDevice(const std::string& path, std::int32_t baud, int& error);

enum class TChunkWrite {
  CW_Written,  // every byte was accepted
  CW_Stopped,  // keepGoing said stop; the rest was not written
  CW_Failed,   // the device refused for good (error holds errno)
};

// Hooks of WriteChunkToDevice.
struct TChunkWriteHooks {
  // Asked before every try: false stops the write (cancel, exit, closing).
  std::function<bool()> keepGoing;
  // Called each time the driver's buffer is full, with the errno value,
  // before waiting for room (tracing, pumping events).
  std::function<void(int error)> onBufferFull;
  // Longest single wait for room before keepGoing is asked again.
  int pollMs = 20;
};

// Writes count bytes to fd, waiting while the driver's buffer is full (EAGAIN).
// lastResult is the result of the last write call.
TChunkWrite WriteChunkToDevice(int fd, const char* data, std::int64_t count, const TChunkWriteHooks& hooks,
                               int& lastResult, int& error);

// True for a read or write error that means the device is gone or unusable
// (as opposed to "try again").
bool IsPermanentDeviceError(int error);

// Waits until the device has sent what its driver holds, for at most maxMs
// and while keepGoing() says so. Descriptors that cannot report their output
// queue are not waited for.
void DrainDeviceOutput(int fd, std::int64_t maxMs, const std::function<bool()>& keepGoing);

// The system's text for an errno value.
std::string SystemErrorText(int error);
