#include "job/svg/job_file.h"

#include <stdexcept>
#include <utility>

#include "job/svg/file_head.h"
#ifdef ORVEX_SVG_INPUT
#include "job/svg/svg_import.h"
#endif

namespace {

// Enough to see past an XML declaration, a DOCTYPE and a comment or two.
constexpr std::size_t kSniffBytes = 64 * 1024;

}  // namespace

bool LooksLikeSvg(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || head[start] != '<') return false;
  const std::string_view markup = head.substr(start);
  if (markup.size() < 2 || !(markup[1] == '?' || markup[1] == '!' || markup[1] == 's')) return false;
  for (std::size_t at = markup.find("<svg"); at != std::string_view::npos; at = markup.find("<svg", at + 1)) {
    const char next = at + 4 < markup.size() ? markup[at + 4] : ' ';
    if (next == ' ' || next == ':' || next == '>' || next == '\t' || next == '\r' || next == '\n' ||
        next == '/')
      return true;
  }
  return false;
}

bool IsSvgFile(const std::string& fileName) {
  try {
    return LooksLikeSvg(ReadFileHead(fileName, kSniffBytes).bytes);
  } catch (const std::runtime_error&) {
    return false;
  }
}

TJobFileRead ReadJobFile(const std::string& fileName) {
  // A file that cannot be read is the vertex file reader's to explain, in its own words.
  if (!IsSvgFile(fileName)) return ReadVertexJob(fileName);
#ifndef ORVEX_SVG_INPUT
  // A build without Qt has no SVG renderer: say so rather than read the drawing as vertices.
  throw std::runtime_error("SVG file \"" + fileName + "\": " + kNoSvgInputMessage);
#else
  TSvgImport imported = ImportSvgFile(fileName);
  TJobFileRead read;
  read.svg = true;
  read.records = std::move(imported.records);
  read.warnings = std::move(imported.warnings);
  return read;
#endif
}
