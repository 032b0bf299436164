/*
 * Cuts the routine table out of a link map and names runtime addresses as "name + $distance".
 * SetText, directly or through Load, keeps the lines between the heading and the end marker.
 * Offset derives, once per text, the displacement between the map and memory from the anchor.
 * Lookup subtracts that displacement and scans for the last routine at or below the address.
 */
#include "desktop/link_map.h"

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kSectionHeading = "Publics by Value";
constexpr const char* kSectionEnd = "0002:00000000";
constexpr const char* kAnchorName = "TExceptionReportForm.FormCreate";
constexpr std::size_t kSectionSkip = 20;
constexpr std::size_t kAddressColumn = 6;  // characters 7 to 14
constexpr std::size_t kNameColumn = 21;    // from character 22
// Equals kNameColumn minus kAddressColumn, so the anchor's address is read from the same line as
// its name.
constexpr std::size_t kAnchorAddressBack = 15;
constexpr std::uintptr_t kAnchorSlack = 8;
constexpr int kMaxLines = 20000;

std::string Hex(std::uintptr_t value) {
  std::ostringstream out;
  out << std::uppercase << std::hex << value;
  return out.str();
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

}  // namespace

std::string LinkMapFileName(const std::string& programPath) {
  // Paths shorter than three characters give just "map"; "C:/app.exe" becomes "C:/app.map".
  if (programPath.size() < 3) return "map";
  return programPath.substr(0, programPath.size() - 3) + "map";
}

std::optional<std::uintptr_t> ReadHex8(const std::string& text, std::size_t pos) {
  // All 8 characters must lie inside text. Digits accumulate, e.g. "0000001A" gives 26, and any
  // non-hex character gives nullopt.
  if (pos + 8 > text.size()) return std::nullopt;
  std::uintptr_t value = 0;
  for (std::size_t i = pos; i < pos + 8; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uintptr_t>(digit);
  }
  return value;
}

void LinkMap::Load(const std::string& fileName) {
  map_.clear();
  offsetComputed_ = false;
  try {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    SetText(text.str());
  } catch (...) {
    map_.clear();
  }
}

void LinkMap::SetText(const std::string& fileText) {
  map_.clear();
  offsetComputed_ = false;
  const std::size_t heading = fileText.find(kSectionHeading);
  if (heading == std::string::npos) return;
  const std::size_t start = heading + kSectionSkip;
  if (start >= fileText.size()) return;
  const std::size_t end = fileText.find(kSectionEnd, start);
  std::string piece = fileText.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const std::size_t lineBreak = piece.find('\n');
  // Without a line break after the heading's remainder, the section is empty.
  map_ = lineBreak == std::string::npos ? std::string() : piece.substr(lineBreak + 1);
}

std::optional<std::uintptr_t> LinkMap::Offset() {
  if (offsetComputed_) return offset_;
  offsetComputed_ = true;
  offset_.reset();
  const std::size_t at = map_.find(kAnchorName);
  if (at == std::string::npos || at < kAnchorAddressBack) return offset_;
  const std::optional<std::uintptr_t> mapped = ReadHex8(map_, at - kAnchorAddressBack);
  // The offset is the anchor minus the mapped address minus kAnchorSlack. For example, anchor
  // 0x401108 and mapped 0x1000 give 0x400100. A smaller anchor leaves no offset, so every lookup
  // is empty.
  if (mapped && anchor_ >= *mapped + kAnchorSlack) offset_ = anchor_ - *mapped - kAnchorSlack;
  return offset_;
}

std::string LinkMap::Lookup(std::uintptr_t address) {
  if (map_.empty()) return {};
  const std::optional<std::uintptr_t> offset = Offset();
  if (!offset || address < *offset) return {};
  const std::uintptr_t wanted = address - *offset;
  std::istringstream lines(map_);
  std::string line;
  std::optional<std::uintptr_t> prevAddress;
  std::string prevName;
  // A line shorter than 8 characters ends the scan. The first address above wanted closes the
  // previous routine: wanted 0x1050 between entries 0x1000 and 0x1100 gives that first name + $50.
  for (int n = 0; n < kMaxLines && std::getline(lines, line); ++n) {
    if (line.size() < 8) break;
    const std::optional<std::uintptr_t> lineAddress = ReadHex8(line, kAddressColumn);
    if (!lineAddress) continue;
    if (*lineAddress > wanted) {
      if (!prevAddress) return {};
      return "    " + prevName + " + $" + Hex(wanted - *prevAddress);
    }
    prevAddress = lineAddress;
    prevName = line.size() > kNameColumn ? WithoutLineEnd(line.substr(kNameColumn)) : std::string();
  }
  return {};
}
