#pragma once
// SVG artwork as vertex records: Qt's SVG renderer draws the document into a
// recording paint device; every outline it draws becomes the records a
// vertex file would hold (a move, then straight lines and cubic curves, in
// points of 1/72 inch with y upwards from the bottom of the page, coloured by
// the stroke, else the fill), so everything after reading is shared.

#include <QByteArray>
#include <string>
#include <vector>

#include "job/svg/job_file.h"
#include "job/svg/svg_document.h"
#include "job/vertex_file.h"

struct SvgImport {
  VertexRecords records;
  // Things the user should know: text placed by the importer, pictures and
  // features that are not cut.
  std::vector<std::string> warnings;
  // Diagnostics for the log only (what Qt said about fonts and the platform).
  std::vector<std::string> logLines;
};

// Imports an SVG document held in memory. Throws SvgImportError with a
// message for the user when the document is not XML, not SVG, too big or
// deep, has a <use> loop, or holds no drawable shape.
SvgImport ImportSvg(const QByteArray& data, const SvgLimits& limits = {});

// Reads fileName (a regular file of at most kMaxSvgFileBytes) and imports it.
// Error messages name the file.
SvgImport ImportSvgFile(const std::string& fileName, const SvgLimits& limits = {});
