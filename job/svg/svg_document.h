#pragma once
// What the SVG import learns from the document before anything is drawn: the
// page (root width, height, viewBox, preserveAspectRatio) as a transform from
// user units to points, the texts it holds, and whether the document is safe
// to render (well-formed XML with an <svg> root, bounded size, nesting and
// <use> expansion, shapes and text). Qt's renderer gets only documents that
// passed.

#include <QByteArray>
#include <QStringView>
#include <QTransform>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "job/svg/svg_error.h"

// Bounds on the work one document may ask for. A real sign has a few
// thousand elements; these stop a crafted file long before memory or time
// run out.
struct SvgLimits {
  std::size_t maxElements = 2'000'000;  // elements after every <use> is expanded
  int maxDepth = 256;                   // element nesting, <use> hops included
  // Shapes (drawing elements) in the file itself: each costs the renderer
  // about a kilobyte and a half, so this keeps an import well under 500 MB.
  std::size_t maxShapes = 100'000;
  // Characters of text: laying text out is slow, and a sign's lettering is short.
  std::size_t maxTextCharacters = 20'000;
  // Points (coordinate pairs) of path data and of polylines and polygons,
  // with every <use> expanded: each becomes a segment that costs the import
  // and the cut some 350 bytes, so a single path of a whole file's size
  // cannot take gigabytes. A million is far more than a traced sign holds.
  std::size_t maxPathPoints = 1'000'000;
};

struct SvgPage {
  // User units -> points (1/72 inch), y still downwards.
  QTransform userToPoints;
  // The page height in points; y upwards is pageHeight - y. 0 when the
  // document gives no height.
  double pageHeight = 0;
};

struct SvgDocumentInfo {
  SvgPage page;
  // Each visible text element as "\"first words\" (id)", for the warning.
  std::vector<std::string> texts;
  // Features the import leaves out or draws only in part, each named once.
  std::vector<std::string> unsupported;
  // Whether there is a <text> element (even an empty one): the renderer then
  // needs fonts.
  bool hasText = false;
  // <image> elements: never opened, never cut.
  int pictures = 0;
};

// A root width or height in points: px (96 per inch), pt, pc, mm, cm, in, Q;
// nullopt for a missing, percentage, unknown-unit or non-positive length.
std::optional<double> SvgLengthInPoints(const QString& text);

// The page of a root element's attributes (text as in the file; empty when absent).
SvgPage SvgPageTransform(const QString& width, const QString& height, const QString& viewBox,
                         const QString& preserveAspectRatio);

// The coordinate pairs in path data or a points list: its numbers, halved.
// An estimate for a limit, not a parser: malformed data is counted too.
std::size_t SvgPathPoints(QStringView data);

// Reads the whole document once. Throws SvgImportError for what is not XML,
// not SVG, nested too deeply, holds too many shapes, path points or too much
// text, or expands to too many elements or path points (a <use> that refers
// to itself, directly or not, included).
SvgDocumentInfo ScanSvgDocument(const QByteArray& data, const SvgLimits& limits = {});
