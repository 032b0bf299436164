#pragma once
// What the main window tells the user about a job and its send, in one
// place: a file with nothing to draw, a vertex file with part of a record at
// its end, and how far a send that did not finish got.

#include <cstdint>
#include <optional>
#include <string>

// "the file holds no drawing: "F" is empty" (or is neither a vertex file
// nor an SVG drawing).
std::string NoDrawingMessage(const std::string& fileName);
// The message for a Cut of such a file: "nothing to cut: " + the above.
std::string NothingToCutMessage(const std::string& fileName);
// "the vertex file "F" ends with 28 bytes after its last whole record (7);
// they are ignored" for the warning text of PartialRecordWarning.
std::string PartialRecordMessage(const std::string& fileName, const std::string& warning);

// What the cutter has of a send: acknowledged of total bytes.
struct AmountToSend {
  std::int64_t acknowledged = 0;
  std::int64_t total = 0;
};

// A cut that did not reach port whole. Nothing sent (canceled or failed
// while connecting): says so. After the port opened: the reason and how many
// bytes the cutter acknowledged.
std::string SendNotWholeMessage(const std::string& port, const std::string& reason, bool portOpened,
                                const std::optional<AmountToSend>& amount);

// The question when the window is closed during a send.
std::string StopSendQuestion(const AmountToSend& amount);
