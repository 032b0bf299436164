#pragma once
// Writing a finished job's command text to the file the user chose for the
// port "File Output".

#include <string>

#include "comm/output_port.h"

// Replaces fileName by exactly text. The text goes to a new file beside it
// first and only a complete, closed file takes the name, so a failed write
// leaves any old file as it was. Failed with the reason on any error.
TDeliveryResult WriteCommandFile(const std::string& fileName, const std::string& text);
