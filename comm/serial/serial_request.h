#pragma once
// Message-level rules of a serial port that do not need a port: the texts
// its log lines are made of. The operations themselves are Serial members
// (serial_request.cpp); the framing of a send is comm/framing.h.

#include <cstdint>
#include <string>

#include "comm/serial/serial.h"

// "Timeout", "TooManyChars" or "CRReceived".
std::string ExitLoopReasonName(LoopExitReason reason);
