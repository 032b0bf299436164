/*
 * Composes the user-facing texts for a job without a drawing, a partial vertex record and an
 * interrupted send. Byte counts are formatted by GroupedNumber.
 */
#include "desktop/job_messages.h"

#include <filesystem>
#include <system_error>

#include "comm/transfer_meter.h"

std::string NoDrawingMessage(const std::string& fileName) {
  std::error_code error;
  // Only a size of exactly zero read without error counts as empty. A missing file sets error, so
  // it gets the longer text.
  const bool empty = std::filesystem::file_size(fileName, error) == 0 && !error;
  return "the file holds no drawing: \"" + fileName + "\"" +
         (empty ? " is empty" : " is neither a vertex file with a whole record nor an SVG drawing");
}

std::string NothingToCutMessage(const std::string& fileName) {
  return "nothing to cut: " + NoDrawingMessage(fileName);
}

std::string PartialRecordMessage(const std::string& fileName, const std::string& warning) {
  return "the vertex file \"" + fileName + "\" " + warning;
}

std::string SendNotWholeMessage(const std::string& port, const std::string& reason, bool portOpened,
                                const std::optional<AmountToSend>& amount) {
  // When the port never opened, the amount is left out even if one is given.
  if (!portOpened) return "Nothing was sent to " + port + ": " + reason;
  std::string text = "The cut did not reach " + port + " whole: " + reason;
  if (amount)
    text += "; the cutter acknowledged " + GroupedNumber(amount->acknowledged) + " of " +
            GroupedNumber(amount->total) + " bytes";
  return text;
}

std::string StopSendQuestion(const AmountToSend& amount) {
  return "The cutter has received " + GroupedNumber(amount.acknowledged) + " of " +
         GroupedNumber(amount.total) + " bytes. Stop the send and quit?";
}
