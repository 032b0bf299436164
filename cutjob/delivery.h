#pragma once
// Delivery of a finished job's command text: to a file the user picks, or to
// the output port the host opens for the selected port name.

#include <string>
#include <vector>

#include "app/output_port.h"

// The port name that writes the text to a file instead of a cutter. Matched
// exactly: a name differing only in letter case is a device port.
inline constexpr const char* FILE_OUTPUT_PORT = "File Output";
// The file name the save dialog proposes.
inline constexpr const char* FILE_OUTPUT_PROPOSED_NAME = "FileOutput.txt";

// The text as delivered: every line followed by a line feed.
std::string JoinCommandText(const std::vector<std::string>& lines);

// Replaces fileName by exactly text. The text goes to a new file beside it
// first and only a complete, closed file takes the name, so a failed write
// leaves any old file as it was. Failed with the reason on any error.
TDeliveryResult WriteCommandFile(const std::string& fileName, const std::string& text);

// Delivers text to the port named portName through the current host:
// - "File Output": asks for a file name ("FileOutput.txt" proposed); canceled
//   when the user declines; otherwise writes the file and shows "file written",
//   or shows and returns the failure.
// - any other name: asks the host to open the port and hands it the whole
//   text in one call; without a port shows "unable to open port to send data
//   to cutter" and fails. Either way logs "TPrinter.EndDoc".
TDeliveryResult DeliverCommandText(const std::string& portName, const std::string& text);
