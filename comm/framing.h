#pragma once
// How a text is framed for a cutter, the same on every kind of port that
// sends to one (serial, network): a command always ends with a CR, and so
// does a job shorter than kCommandLimit bytes, as cutters have always
// received short jobs. Also the log line every sent message leaves.

#include <cstdint>
#include <string>

// What a transfer is, said by the caller.
enum class TransferKind {
  Command,  // a request to the cutter: always ends with a CR
  Job,      // a cut job: reports progress; gets a CR too when it is shorter
            // than kCommandLimit bytes
};

// Jobs shorter than this many bytes get a trailing CR.
inline constexpr std::int64_t kCommandLimit = 5000;

// Whether a text of this kind and length gets the trailing CR.
bool GetsCarriageReturn(TransferKind kind, std::int64_t length);
// text as it goes to the cutter: with its CR when it gets one.
std::string FramedText(const std::string& text, TransferKind kind);

// The log line of a sent message: "(" + length + ")>" + the first 400
// characters of its printable form, then "..." when it is longer than 400 bytes.
std::string SentMessageLogLine(const std::string& message);
