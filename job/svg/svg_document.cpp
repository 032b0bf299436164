/*
 * Checks an SVG document before it is rendered. ScanSvgDocument streams the XML once, builds a
 * light Node tree with each element's children, <use> target and path-point count, indexes ids,
 * and gathers the page transform, unsupported features, text previews and picture counts, throwing
 * SvgImportError as soon as a limit on depth, elements, shapes, points or text is passed.
 * Expansion then walks that tree with every <use> resolved to check depth, element and point
 * limits on the expanded drawing and to catch reference loops. SvgPageTransform and
 * SvgLengthInPoints turn the root's width, height and viewBox into points.
 */
#include "job/svg/svg_document.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "job/svg/svg_length.h"
#include "job/svg/svg_viewbox.h"

namespace {

// CSS has 96 pixels and 72 points to the inch, so a pixel is 0.75 point.
constexpr double kPointsPerPixel = 0.75;
// Characters of a text shown in the warning.
constexpr qsizetype kTextPreview = 40;

// One element as far as expansion is concerned.
struct Node {
  // Indices into the node vector, in document order.
  std::vector<int> children;
  QString useTarget;  // the id a <use> refers to, without "#"
  // The source line, used to name a <use> that forms a loop.
  qint64 line = 0;
  std::size_t pathPoints = 0;  // of its own path data or points list
};

// The drawing elements, each one shape for the renderer.
const std::set<QString> kShapes = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "use"};

// Elements the import does not draw, or not in full: each is named in a warning.
const std::map<QString, std::string> kUnsupported = {
    {"clipPath", "clip paths (the clipped shapes are cut whole)"},
    {"mask", "masks (the masked shapes are cut whole)"},
    {"marker", "markers"},
    {"pattern", "pattern fills (cut as black)"},
    {"foreignObject", "foreign objects"},
    {"flowRoot", "flowed text (convert it to paths to cut it)"},
};

std::string Utf8(const QString& s) {
  return s.toStdString();
}

// Walks the element tree with <use> expanded, measuring how many elements
// rendering visits and how deep it nests, without ever recursing deeper than
// the limit.
class Expansion {
 public:
  Expansion(const std::vector<Node>& nodes, const QHash<QString, int>& ids, const SvgLimits& limits)
      : nodes_(nodes),
        ids_(ids),
        limits_(limits),
        size_(nodes.size(), 0),
        points_(nodes.size(), 0),
        height_(nodes.size(), 0),
        state_(nodes.size(), KNew) {}

  void Check() {
    // Node 0 is the root, the first element the scan stores.
    if (nodes_.empty()) return;
    // The root is depth 1, matching how the scan counts open elements.
    Visit(0, 1);
    if (size_[0] > limits_.maxElements)
      throw SvgImportError("the drawing expands to more than " + std::to_string(limits_.maxElements) +
                           " elements once every <use> is resolved; it is not imported");
    if (points_[0] > limits_.maxPathPoints)
      throw SvgImportError("the drawing's paths expand to more than " +
                           std::to_string(limits_.maxPathPoints) +
                           " points once every <use> is resolved; it is not imported");
  }

 private:
  enum VisitState { KNew, KVisiting, KDone };

  // A post-order walk: each node's expanded size, points and height are computed once and reused,
  // so a shape used many times is not walked again. A node still KVisiting when reached again
  // means a path back to itself through <use>.
  void Visit(int n, int depth) {
    if (depth > limits_.maxDepth) TooDeep();
    if (state_[n] == KVisiting)
      throw SvgImportError("the <use> element at line " + std::to_string(nodes_[n].line) +
                           " is part of a loop: it refers, directly or through other elements, to itself");
    if (state_[n] == KDone) {
      // A finished node reached again at another place is not walked; its stored height tells
      // whether this copy would pass the limit. E.g. maxDepth 10, reached at depth 8 with height
      // 4: 7 + 4 = 11, too deep.
      if (depth - 1 + height_[n] > limits_.maxDepth) TooDeep();
      return;
    }
    state_[n] = KVisiting;
    std::size_t size = 1;
    std::size_t points = nodes_[n].pathPoints;
    int height = 0;
    const auto add = [&](int child) {
      Visit(child, depth + 1);
      // Sums are capped at limit + 1, so they cannot overflow yet still exceed the limit that
      // Check compares against.
      size = std::min(size + size_[child], limits_.maxElements + 1);
      points = std::min(points + points_[child], limits_.maxPathPoints + 1);
      height = std::max(height, height_[child]);
    };
    for (int child : nodes_[n].children) add(child);
    // A <use> counts its target as one more child; an id with no element adds nothing.
    if (!nodes_[n].useTarget.isEmpty()) {
      const auto target = ids_.find(nodes_[n].useTarget);
      if (target != ids_.end()) add(target.value());
    }
    size_[n] = size;
    points_[n] = points;
    // A leaf gets height 1.
    height_[n] = height + 1;
    state_[n] = KDone;
  }

  [[noreturn]] void TooDeep() const {
    throw SvgImportError("the drawing nests elements (with <use> counted) deeper than " +
                         std::to_string(limits_.maxDepth) + " levels; it is not imported");
  }

  const std::vector<Node>& nodes_;
  const QHash<QString, int>& ids_;
  const SvgLimits& limits_;
  std::vector<std::size_t> size_;
  std::vector<std::size_t> points_;  // path points drawn, with <use> expanded
  std::vector<int> height_;
  std::vector<VisitState> state_;
};

// A shape or use position or size given in percent of the viewport.
bool HasPercentLength(const QString& element, const QXmlStreamAttributes& attributes) {
  // Elements whose position or size attributes can be percentages of the viewport.
  static const std::set<QString> kPlaced = {"rect", "circle", "ellipse", "line", "use", "image", "svg"};
  if (!kPlaced.count(element)) return false;
  static const char* const kLengths[] = {"x",  "y",  "width", "height", "cx", "cy", "r",
                                         "rx", "ry", "x1",    "y1",     "x2", "y2"};
  for (const char* name : kLengths) {
    // A <use> of a shape or group ignores its size (Inkscape writes 100% there).
    if (element == "use" && (name == std::string_view("width") || name == std::string_view("height")))
      continue;
    if (attributes.value(name).trimmed().endsWith('%')) return true;
  }
  return false;
}

QString UseTarget(const QXmlStreamAttributes& attributes) {
  // The XLink-namespaced href is tried first and a plain href second; only a local "#id" reference
  // yields a target, anything else gives an empty string.
  QString href = attributes.value("http://www.w3.org/1999/xlink", "href").toString();
  if (href.isEmpty()) href = attributes.value("href").toString();
  href = href.trimmed();
  return href.startsWith('#') ? href.mid(1) : QString();
}

}  // namespace

// Counts numbers and halves the count, a point being an x,y pair. E.g. "M10 20L30.5.5" holds 10,
// 20, 30.5 and .5: four numbers, two points.
std::size_t SvgPathPoints(QStringView data) {
  // Numbers as SVG's path grammar splits them: "1.5.5" and "1-2" are two
  // each, an exponent ("1e-5") belongs to its number.
  std::size_t numbers = 0;
  bool inNumber = false, counted = false, sawPoint = false, inExponent = false;
  QChar previous;
  for (const QChar c : data) {
    if (c.isDigit()) {
      // A digit after a non-number starts a new number, and each number is counted only at its
      // first digit.
      if (!inNumber) inNumber = true, counted = false, sawPoint = false, inExponent = false;
      if (!counted) ++numbers, counted = true;
    } else if (c == '.') {
      // A second decimal point, or one after an exponent, starts a new number, as in "1.5.5".
      if (inNumber && !sawPoint && !inExponent)
        sawPoint = true;
      else
        inNumber = true, counted = false, sawPoint = true, inExponent = false;
    } else if ((c == 'e' || c == 'E') && inNumber && counted && !inExponent) {
      inExponent = true;
    } else if (!((c == '-' || c == '+') && inNumber && (previous == 'e' || previous == 'E'))) {
      inNumber = false;
    }
    previous = c;
  }
  // An odd leftover number is dropped by the integer division.
  return numbers / 2;
}

std::optional<double> SvgLengthInPoints(const QString& text) {
  const std::optional<double> pixels = SvgLengthInPixels(text);
  // Zero, negative or unparseable lengths count as absent.
  if (!pixels || *pixels <= 0) return std::nullopt;
  return *pixels * kPointsPerPixel;
}

SvgPage SvgPageTransform(const QString& width, const QString& height, const QString& viewBox,
                         const QString& preserveAspectRatio) {
  std::optional<double> w = SvgLengthInPoints(width);
  std::optional<double> h = SvgLengthInPoints(height);
  const std::optional<SvgViewBox> box = ParseViewBox(viewBox);

  SvgPage page;
  // Without a viewBox, user units go straight to points at 0.75 each, and the page height is the
  // given height or 0.
  if (!box) {
    // User units are CSS pixels.
    page.userToPoints = QTransform::fromScale(kPointsPerPixel, kPointsPerPixel);
    page.pageHeight = h.value_or(0);
    return page;
  }
  // Missing sizes come from the viewBox: both from its size in pixels, or one from the other by
  // its aspect ratio. E.g. width 200 pt and viewBox 0 0 400 100 give height 200 × 100 / 400 = 50
  // pt.
  if (!w && !h) {
    w = box->width * kPointsPerPixel;
    h = box->height * kPointsPerPixel;
  } else if (!w) {
    w = *h * box->width / box->height;
  } else if (!h) {
    h = *w * box->height / box->width;
  }
  page.userToPoints = ViewBoxToViewport(*box, *w, *h, preserveAspectRatio);
  page.pageHeight = *h;
  return page;
}

// Each start element is checked against the limits before it is stored, so an oversized document
// fails early without its whole tree being built.
SvgDocumentInfo ScanSvgDocument(const QByteArray& data, const SvgLimits& limits) {
  SvgDocumentInfo info;
  QXmlStreamReader xml(data);
  std::vector<Node> nodes;
  QHash<QString, int> ids;
  std::vector<int> open;  // the element path from the root
  std::set<QString> unsupportedSeen;
  int textDepth = 0;  // > 0 inside a <text> element
  QString text;
  QString textId;
  bool sawRoot = false;
  bool percentSeen = false;
  bool rootViewportKnown = false;  // percentages can be resolved
  std::size_t shapes = 0;
  std::size_t textCharacters = 0;
  std::size_t pathPoints = 0;

  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QString name = xml.name().toString();
      // The first start element is the root; it must be <svg>, and its attributes alone set the
      // page transform.
      if (!sawRoot) {
        sawRoot = true;
        if (name != "svg")
          throw SvgImportError("not an SVG document: its root element is <" + Utf8(name) + ">, not <svg>");
        const QXmlStreamAttributes a = xml.attributes();
        info.page =
            SvgPageTransform(a.value("width").toString(), a.value("height").toString(),
                             a.value("viewBox").toString(), a.value("preserveAspectRatio").toString());
        const QTransform& t = info.page.userToPoints;
        // Every matrix term and the page height must be finite and at most 1e15 in size, or the
        // document is refused.
        for (const double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(), info.page.pageHeight})
          if (!std::isfinite(v) || std::fabs(v) > 1e15)
            throw SvgImportError("the document's width, height or viewBox is out of range");
        // Percentages have a reference only when the root has a viewBox, or both a usable width
        // and height.
        rootViewportKnown =
            ParseViewBox(a.value("viewBox").toString()) || (SvgLengthInPoints(a.value("width").toString()) &&
                                                            SvgLengthInPoints(a.value("height").toString()));
      }
      // The new element would sit at depth open.size() + 1, so this refuses anything past
      // maxDepth, counted as Expansion counts it.
      if (static_cast<int>(open.size()) >= limits.maxDepth)
        throw SvgImportError("the drawing nests elements deeper than " + std::to_string(limits.maxDepth) +
                             " levels; it is not imported");
      // Checked before the push, so at most maxElements nodes are ever stored.
      if (nodes.size() >= limits.maxElements)
        throw SvgImportError("the drawing holds more than " + std::to_string(limits.maxElements) +
                             " elements; it is not imported");
      const int index = static_cast<int>(nodes.size());
      // Only <use> gets a target; other elements keep an empty one, which Visit skips.
      nodes.push_back(Node{{}, name == "use" ? UseTarget(xml.attributes()) : QString(), xml.lineNumber()});
      if (name == "path" || name == "polyline" || name == "polygon") {
        nodes.back().pathPoints = SvgPathPoints(xml.attributes().value(name == "path" ? "d" : "points"));
        pathPoints += nodes.back().pathPoints;
        // This running total covers each element once; the total with every <use> expanded is
        // checked later by Expansion.
        if (pathPoints > limits.maxPathPoints)
          throw SvgImportError(
              "the drawing's paths hold more than " + std::to_string(limits.maxPathPoints) +
              " points; it is not imported (simplify them, in Inkscape with Path > Simplify, "
              "or split the drawing)");
      }
      if (!open.empty()) nodes[open.back()].children.push_back(index);
      open.push_back(index);
      const QString id = xml.attributes().value("id").toString();
      // The first element with a given id keeps it; later duplicates are not indexed.
      if (!id.isEmpty() && !ids.contains(id)) ids.insert(id, index);
      // Each unsupported element kind is reported once, in the order first seen.
      if (const auto what = kUnsupported.find(name);
          what != kUnsupported.end() && unsupportedSeen.insert(name).second)
        info.unsupported.push_back(what->second);
      // Reported at most once, and never for the root itself, which open.size() > 1 leaves out.
      if (!percentSeen && !rootViewportKnown && open.size() > 1 && HasPercentLength(name, xml.attributes())) {
        percentSeen = true;
        info.unsupported.push_back(
            "lengths in percent in a drawing without a size or viewBox (taken as user units)");
      }
      // Only kShapes elements are counted; the short-circuit keeps other elements from
      // incrementing.
      if (kShapes.count(name) && ++shapes > limits.maxShapes)
        throw SvgImportError("the drawing holds more than " + std::to_string(limits.maxShapes) +
                             " shapes; it is not imported (split it into smaller drawings)");
      if (name == "text") info.hasText = true;
      if (name == "image") ++info.pictures;
      // An outermost <text> resets the preview and remembers its id; elements nested inside it add
      // to the same preview.
      if (name == "text" && textDepth == 0) {
        text.clear();
        textId = id;
      }
      // textDepth counts the open <text> and each element inside it, so it returns to 0 only when
      // the outermost <text> closes.
      if (textDepth > 0 || name == "text") ++textDepth;
    } else if (token == QXmlStreamReader::EndElement) {
      open.pop_back();
      // At that close, whitespace is collapsed and up to 40 characters are shown, with "..." when
      // longer, then the id in parentheses when there is one.
      if (textDepth > 0 && --textDepth == 0) {
        const QString words = text.simplified();
        if (!words.isEmpty()) {
          QString shown = words.left(kTextPreview) + (words.size() > kTextPreview ? "..." : "");
          info.texts.push_back("\"" + Utf8(shown) + "\"" +
                               (textId.isEmpty() ? "" : " (" + Utf8(textId) + ")"));
        }
      }
    } else if (token == QXmlStreamReader::Characters && textDepth > 0) {
      // Every character of text counts toward the limit, even those no longer kept for the
      // preview.
      textCharacters += static_cast<std::size_t>(xml.text().size());
      if (textCharacters > limits.maxTextCharacters)
        throw SvgImportError("the drawing holds more than " + std::to_string(limits.maxTextCharacters) +
                             " characters of text; it is not imported (convert the text to paths, or "
                             "remove it)");
      // Appending stops once 160 characters are held, which bounds the preview text while leaving
      // more than the 40 shown.
      if (text.size() < kTextPreview * 4) text += xml.text();
    }
  }
  // A document that ends before any element is reported as not SVG rather than as bad XML.
  if (xml.hasError()) {
    if (!sawRoot && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
      throw SvgImportError("not an SVG document: no <svg> element");
    throw SvgImportError("not well-formed XML at line " + std::to_string(xml.lineNumber()) + ", column " +
                         std::to_string(xml.columnNumber()) + ": " + Utf8(xml.errorString()));
  }
  if (!sawRoot) throw SvgImportError("not an SVG document: no <svg> element");
  // Runs only after a clean parse, so loops and expanded sizes are judged on the complete tree.
  Expansion(nodes, ids, limits).Check();
  return info;
}
