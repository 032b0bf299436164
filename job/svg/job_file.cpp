#include "job/svg/job_file.h"

#include <QXmlStreamReader>
#include <stdexcept>
#include <utility>

#include "job/svg/file_head.h"
#ifdef ORVEX_SVG_INPUT
#include "job/svg/svg_import.h"
#endif

namespace {

// Enough for an XML declaration, a DOCTYPE and a comment or two; a file whose
// root element comes later (after a long licence) is read again, whole.
constexpr std::size_t kSniffBytes = 64 * 1024;

enum class TSniff { Svg, NotSvg, Undecided };

// Parses the bytes as XML up to the first element: SVG when it is <svg>
// (with or without a prefix). Undecided when the bytes end before it.
TSniff Sniff(std::string_view head) {
  QXmlStreamReader xml(QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size())));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement)
      return xml.name() == u"svg" ? TSniff::Svg : TSniff::NotSvg;
  }
  return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError ? TSniff::Undecided : TSniff::NotSvg;
}

}  // namespace

bool LooksLikeSvg(std::string_view head) {
  return Sniff(head) == TSniff::Svg;
}

bool IsSvgFile(const std::string& fileName) {
  try {
    TFileHead head = ReadFileHead(fileName, kSniffBytes);
    TSniff sniff = Sniff(head.bytes);
    if (sniff == TSniff::Undecided && head.truncated) {
      head = ReadFileHead(fileName, kMaxSvgFileBytes);
      sniff = Sniff(head.bytes);
      // Larger than the import takes: let it say so.
      if (sniff == TSniff::Undecided && head.truncated) return true;
    }
    return sniff == TSniff::Svg;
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
  read.logLines = std::move(imported.logLines);
  return read;
#endif
}
