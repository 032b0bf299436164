#include "job/svg/job_file.h"

#include <stdexcept>
#include <utility>

#include "job/svg/file_head.h"
#ifdef ORVEX_SVG_INPUT
#include <QXmlStreamReader>

#include "job/svg/svg_import.h"
#else
#include <cctype>
#endif

namespace {

// Enough for an XML declaration, a DOCTYPE and a comment or two; a file whose
// root element comes later (after a long licence) is read again, whole.
constexpr std::size_t kSniffBytes = 64 * 1024;

enum class SniffResult { Svg, NotSvg, Undecided };

// Parses the bytes as XML up to the first element: SVG when it is <svg>
// (with or without a prefix). Undecided when the bytes end before it.
#ifdef ORVEX_SVG_INPUT
SniffResult Sniff(std::string_view head) {
  QXmlStreamReader xml(QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size())));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement)
      return xml.name() == u"svg" ? SniffResult::Svg : SniffResult::NotSvg;
  }
  return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? SniffResult::Undecided
                                                                      : SniffResult::NotSvg;
}
#else
// Without an XML parser: the markup before the first element (declaration,
// comments, DOCTYPE, processing instructions) is skipped by hand, in UTF-8
// or in UTF-16 marked by its byte-order mark (markup is ASCII, so every
// other byte is dropped). Enough to refuse a drawing with the right message.
SniffResult Sniff(std::string_view head) {
  std::string text;
  if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
    const std::size_t low = head[0] == '\xFF' ? 2 : 3;  // the byte that holds ASCII
    for (std::size_t i = low; i < head.size(); i += 2) text += head[i];
  } else {
    text = head.substr(head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  }
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size()) return SniffResult::Undecided;
    if (text[at] != '<') return SniffResult::NotSvg;
    const std::string_view rest = std::string_view(text).substr(at);
    std::string_view close;
    if (rest.starts_with("<!--"))
      close = "-->";
    else if (rest.starts_with("<?"))
      close = "?>";
    else if (rest.starts_with("<!"))  // a DOCTYPE; one with an internal subset ends with "]>"
      close = rest.find('[') < rest.find('>') ? "]>" : ">";
    else
      break;
    const std::size_t end = text.find(close, at + 2);
    if (end == std::string::npos) return SniffResult::Undecided;
    at = end + close.size();
  }
  std::size_t nameEnd = at + 1;
  while (nameEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[nameEnd])) &&
         text[nameEnd] != '>' && text[nameEnd] != '/')
    ++nameEnd;
  if (nameEnd >= text.size()) return SniffResult::Undecided;
  std::string_view name = std::string_view(text).substr(at + 1, nameEnd - at - 1);
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return name == "svg" ? SniffResult::Svg : SniffResult::NotSvg;
}
#endif

}  // namespace

bool IsGzipFile(const std::string& fileName) {
  try {
    const FileHead head = ReadFileHead(fileName, 3);
    return head.bytes.starts_with("\x1F\x8B\x08");
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool LooksLikeSvg(std::string_view head) {
  return Sniff(head) == SniffResult::Svg;
}

bool IsSvgFile(const std::string& fileName) {
  try {
    FileHead head = ReadFileHead(fileName, kSniffBytes);
    SniffResult sniff = Sniff(head.bytes);
    if (sniff == SniffResult::Undecided && head.truncated) {
      head = ReadFileHead(fileName, kMaxSvgFileBytes);
      sniff = Sniff(head.bytes);
      // Larger than the import takes: let it say so.
      if (sniff == SniffResult::Undecided && head.truncated) return true;
    }
    return sniff == SniffResult::Svg;
  } catch (const std::runtime_error&) {
    return false;
  }
}

JobFileRead ReadJobFile(const std::string& fileName) {
  // A file that cannot be read is the vertex file reader's to explain, in its own words.
  if (!IsSvgFile(fileName)) {
    if (!IsGzipFile(fileName)) return ReadVertexJob(fileName);
    // A compressed drawing (Inkscape's .svgz) read as vertices is junk or
    // fails; only a whole vertex file that happens to start like gzip is
    // read as one.
    try {
      JobFileRead read = ReadVertexJob(fileName);
      if (!read.records.empty() && read.ignoredBytes == 0) return read;
    } catch (const std::runtime_error&) {
    }
    throw std::runtime_error(
        "\"" + fileName +
        "\" is compressed (gzip, as Inkscape's .svgz drawings are) and is "
        "not read; unpack it first (gunzip -c FILE.svgz > FILE.svg) or save the drawing as "
        "plain SVG");
  }
#ifndef ORVEX_SVG_INPUT
  // A build without Qt has no SVG renderer: say so rather than read the drawing as vertices.
  throw std::runtime_error("SVG file \"" + fileName + "\": " + kNoSvgInputMessage);
#else
  SvgImport imported = ImportSvgFile(fileName);
  JobFileRead read;
  read.svg = true;
  read.records = std::move(imported.records);
  read.warnings = std::move(imported.warnings);
  read.logLines = std::move(imported.logLines);
  return read;
#endif
}
