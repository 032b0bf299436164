#pragma once
// Message-level rules of a serial port that do not need a port: the texts
// its log lines are made of and the sizes that shape a send. The operations
// themselves are TSerial members (serial_request.cpp).

#include <cstdint>
#include <string>

#include "comm/serial.h"

// The output queue is written out whenever it holds more than this many bytes.
inline constexpr std::int32_t kFlushThreshold = 3999;
// Progress is reported and the owner's tasks looked at once per this many bytes.
inline constexpr std::int64_t kProgressStep = 1000;

// "Timeout", "TooManyChars" or "CRReceived".
std::string ExitLoopReasonName(TExitLoopReason reason);

