#pragma once
// Checks a port name before any work is done with it, so that a misspelt or
// impossible name is refused at once instead of after the cut was built or an
// open time-out was waited out.

#include <string>

// Empty when name is one of the forms a cut can be sent to: a serial device
// ("/dev/..."), a network cutter ("lan" + address with an optional port
// 1..65535), a file port ("lpt..."), the null port ("none") or "File Output".
// Otherwise what is wrong with it.
std::string PortNameProblem(const std::string& name);
