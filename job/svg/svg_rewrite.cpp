#include "job/svg/svg_rewrite.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "job/svg/svg_error.h"
#include "job/svg/svg_length.h"
#include "job/svg/svg_path_split.h"
#include "job/svg/svg_viewbox.h"

namespace {

const QString kXlink = "http://www.w3.org/1999/xlink";

QString Num(double v) {
  return QString::number(v, 'g', 17);
}

QString Matrix(const QTransform& t) {
  return "matrix(" + Num(t.m11()) + ',' + Num(t.m12()) + ',' + Num(t.m21()) + ',' + Num(t.m22()) + ',' +
         Num(t.dx()) + ',' + Num(t.dy()) + ')';
}

// Which side of the viewport a percentage of a length attribute refers to.
enum class Axis { None, X, Y, Diagonal };

Axis AxisOf(QStringView attribute) {
  static const QHash<QString, Axis> kAxes = {
      {"x", Axis::X},     {"cx", Axis::X}, {"x1", Axis::X},       {"x2", Axis::X},
      {"width", Axis::X}, {"rx", Axis::X}, {"dx", Axis::X},       {"y", Axis::Y},
      {"cy", Axis::Y},    {"y1", Axis::Y}, {"y2", Axis::Y},       {"height", Axis::Y},
      {"ry", Axis::Y},    {"dy", Axis::Y}, {"r", Axis::Diagonal}, {"font-size", Axis::None},
  };
  return kAxes.value(attribute.toString(), Axis::None);
}

bool HasLengths(QStringView element) {
  static const QStringView kElements[] = {u"rect", u"circle", u"ellipse", u"line",  u"use",
                                          u"svg",  u"text",   u"tspan",   u"symbol"};
  return std::find(std::begin(kElements), std::end(kElements), element) != std::end(kElements);
}

bool IsLengthAttribute(QStringView element, QStringView attribute) {
  if (attribute == u"font-size") return element == u"text" || element == u"tspan";
  if (attribute == u"dx" || attribute == u"dy") return element == u"text" || element == u"tspan";
  return AxisOf(attribute) != Axis::None;
}

// The viewport lengths in percent refer to, in the user units of its content.
struct ViewportBox {
  double width = 0, height = 0;
  bool known = false;
};

// One length (or a list of lengths, as text positions are) in user units.
// nullopt: left as it stands (no unit to correct, or not a length at all).
std::optional<QString> UserUnits(QStringView text, Axis axis, const ViewportBox& viewport,
                                 QStringView element, qint64 line) {
  static const QRegularExpression kSeparators("[\\s,]+");
  static const QRegularExpression kFontRelative(R"(^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?(em|ex)$)");
  const QStringList parts = text.toString().trimmed().split(kSeparators, Qt::SkipEmptyParts);
  if (parts.isEmpty()) return std::nullopt;
  QStringList out;
  bool changed = false;
  for (const QString& part : parts) {
    bool plain = false;
    part.toDouble(&plain);
    if (plain) {
      out << part;
      continue;
    }
    if (part.endsWith('%')) {
      bool ok = false;
      const double percent = QStringView(part).chopped(1).toDouble(&ok);
      if (!ok || !viewport.known || axis == Axis::None) return std::nullopt;
      const double side = axis == Axis::X   ? viewport.width
                          : axis == Axis::Y ? viewport.height
                                            : std::hypot(viewport.width, viewport.height) / std::sqrt(2.0);
      out << Num(percent / 100 * side);
      changed = true;
      continue;
    }
    if (const std::optional<double> pixels = SvgLengthInPixels(part)) {
      out << Num(*pixels);
      changed = true;
      continue;
    }
    if (kFontRelative.match(part).hasMatch() && axis != Axis::None)
      throw SvgImportError(
          "the <" + element.toString().toStdString() + "> at line " + std::to_string(line) +
          " gives a length in " + part.right(2).toStdString() +
          " (relative to a font), which the import cannot size; give it in mm, in, pt or px");
    return std::nullopt;
  }
  if (!changed) return std::nullopt;
  return out.join(' ');
}

// "transparent", or rgba()/hsla() with an alpha of 0: paint that draws nothing.
bool InvisiblePaint(QStringView value) {
  static const QRegularExpression kZeroAlpha(R"(^(rgba|hsla)\s*\(.*,\s*(0*\.?0*|0*\.?0*%)\s*\)$)",
                                             QRegularExpression::CaseInsensitiveOption);
  const QString v = value.toString().trimmed();
  return v.compare("transparent", Qt::CaseInsensitive) == 0 || kZeroAlpha.match(v).hasMatch();
}

// The paint Qt is given for a fill or stroke value, or nullopt to keep it:
// none for paint that draws nothing; for a paint server in another file
// (never opened), its fallback colour, else none.
std::optional<QString> CorrectedPaint(QStringView value) {
  if (InvisiblePaint(value)) return QString("none");
  static const QRegularExpression kOutsideUrl(R"(^\s*url\(\s*['"]?([^#'")\s][^)]*)\)\s*(.*)$)");
  const QRegularExpressionMatch outside = kOutsideUrl.match(value.toString());
  if (!outside.hasMatch()) return std::nullopt;
  const QString fallback = outside.captured(2).trimmed();
  return fallback.isEmpty() || InvisiblePaint(fallback) ? QString("none") : fallback;
}

// A style attribute with its fill and stroke corrected (CorrectedPaint).
QString StyleWithCorrectedPaint(const QString& style, bool& changed) {
  QStringList declarations = style.split(';');
  for (QString& declaration : declarations) {
    const qsizetype colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const QString property = declaration.left(colon).trimmed();
    if (property != "fill" && property != "stroke") continue;
    if (const std::optional<QString> paint = CorrectedPaint(QStringView(declaration).mid(colon + 1))) {
      declaration = property + ':' + *paint;
      changed = true;
    }
  }
  return declarations.join(';');
}

// The path data of a rect with rounded corners, or nullopt to leave it alone
// (no rx/ry, a length that is not plain, or a rect that draws nothing).
std::optional<QString> RoundedRectPath(const QXmlStreamAttributes& a) {
  const bool hasRx = a.hasAttribute("rx"), hasRy = a.hasAttribute("ry");
  if (!hasRx && !hasRy) return std::nullopt;
  const auto length = [&](const char* name) -> std::optional<double> {
    return a.hasAttribute(name) ? SvgLengthInPixels(a.value(name)) : std::optional<double>(0);
  };
  const std::optional<double> x = length("x"), y = length("y"), w = length("width"), h = length("height");
  std::optional<double> rx = length("rx"), ry = length("ry");
  if (!x || !y || !w || !h || !rx || !ry || *w <= 0 || *h <= 0) return std::nullopt;
  // One radius given: the other is the same; both are at most half the side.
  if (!hasRx || *rx < 0) rx = ry;
  if (!hasRy || *ry < 0) ry = rx;
  const double r = std::min(std::max(*rx, 0.0), *w / 2), s = std::min(std::max(*ry, 0.0), *h / 2);
  if (r == 0 || s == 0) return std::nullopt;
  const QString arc = " A " + Num(r) + " " + Num(s) + " 0 0 1 ";
  return "M " + Num(*x + r) + " " + Num(*y) + " H " + Num(*x + *w - r) + arc + Num(*x + *w) + " " +
         Num(*y + s) + " V " + Num(*y + *h - s) + arc + Num(*x + *w - r) + " " + Num(*y + *h) + " H " +
         Num(*x + r) + arc + Num(*x) + " " + Num(*y + *h - s) + " V " + Num(*y + s) + arc + Num(*x + r) +
         " " + Num(*y) + " Z";
}

// Elements whose content loads files or runs code: never passed on.
bool Foreign(QStringView name) {
  return name == u"image" || name == u"feImage" || name == u"script" || name == u"foreignObject" ||
         name == u"audio" || name == u"video" || name == u"iframe" || name == u"canvas";
}

QString Href(const QXmlStreamAttributes& a) {
  QString href = a.value(kXlink, "href").toString();
  if (href.isEmpty()) href = a.value("href").toString();
  return href.trimmed();
}

bool IsHref(const QXmlStreamAttribute& attribute) {
  return attribute.name() == u"href" &&
         (attribute.namespaceUri().isEmpty() || attribute.namespaceUri() == kXlink);
}

// How a <symbol> maps into the viewport a <use> gives it.
struct SymbolView {
  SvgViewBox box;
  QString preserveAspectRatio;
};

// The symbols with a viewBox, by id (a <use> may come before its symbol).
QHash<QString, SymbolView> SymbolsWithViewBox(const QByteArray& data) {
  QHash<QString, SymbolView> symbols;
  QXmlStreamReader reader(data);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"symbol") continue;
    const QXmlStreamAttributes a = reader.attributes();
    const QString id = a.value("id").toString();
    if (const std::optional<SvgViewBox> box = ParseViewBox(a.value("viewBox").toString());
        box && !id.isEmpty() && !symbols.contains(id))
      symbols.insert(id, SymbolView{*box, a.value("preserveAspectRatio").toString()});
  }
  return symbols;
}

// The viewport of the root element's content.
ViewportBox RootViewport(const QXmlStreamAttributes& a) {
  if (const std::optional<SvgViewBox> box = ParseViewBox(a.value("viewBox").toString()))
    return ViewportBox{box->width, box->height, true};
  const std::optional<double> w = SvgLengthInPixels(a.value("width"));
  const std::optional<double> h = SvgLengthInPixels(a.value("height"));
  if (w && h && *w > 0 && *h > 0) return ViewportBox{*w, *h, true};
  return ViewportBox{};
}

class Rewriter {
 public:
  explicit Rewriter(const QByteArray& data)
      : reader_(data), writer_(&out_), symbols_(SymbolsWithViewBox(data)) {}

  QByteArray Run() {
    while (!reader_.atEnd()) {
      reader_.readNext();
      if (reader_.hasError()) break;
      if (dropping_ > 0) {
        if (reader_.isStartElement()) ++dropping_;
        if (reader_.isEndElement()) --dropping_;
        continue;
      }
      switch (reader_.tokenType()) {
        case QXmlStreamReader::StartElement:
          Start();
          break;
        case QXmlStreamReader::EndElement: {
          const Open open = open_.back();
          open_.pop_back();
          for (int i = 0; i < open.closes; ++i) writer_.writeEndElement();
          if (open.viewport) viewports_.pop_back();
          break;
        }
        case QXmlStreamReader::StartDocument:
          writer_.writeStartDocument();
          break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EndDocument:
          writer_.writeCurrentToken(reader_);
          break;
        default:
          // Comments, processing instructions (a style sheet to load), the
          // DOCTYPE (its entities are already expanded) and unresolved
          // entity references are left out.
          break;
      }
    }
    return out_;
  }

 private:
  struct Open {
    int closes = 1;         // elements written for it
    bool viewport = false;  // it set a viewport for its content
  };

  const ViewportBox& Viewport() const {
    static const ViewportBox kUnknown;
    return viewports_.empty() ? kUnknown : viewports_.back();
  }

  void Start() {
    const QString name = reader_.name().toString();
    const QString ns = reader_.namespaceUri().toString();
    const QXmlStreamAttributes original = reader_.attributes();
    const bool root = open_.empty();

    if (Foreign(name) || DroppedForRenderer(name)) {
      dropping_ = 1;
      // A pattern's id stays resolvable, as a paint without one colour.
      if (name == "pattern" && original.hasAttribute("id")) {
        writer_.writeEmptyElement(ns, "linearGradient");
        writer_.writeAttribute("id", original.value("id").toString());
      }
      return;
    }

    // Attributes: no reference out of the drawing, lengths in user units,
    // paint corrected.
    QXmlStreamAttributes a;
    for (const QXmlStreamAttribute& attribute : original) {
      const QStringView attributeName = attribute.name();
      if (IsHref(attribute) && !attribute.value().trimmed().startsWith('#')) continue;
      if (!root && attribute.namespaceUri().isEmpty() && HasLengths(name) &&
          IsLengthAttribute(name, attributeName)) {
        if (const std::optional<QString> value =
                UserUnits(attribute.value(), AxisOf(attributeName), Viewport(), name, reader_.lineNumber())) {
          a.append(attribute.qualifiedName().toString(), *value);
          continue;
        }
      }
      if (attributeName == u"fill" || attributeName == u"stroke") {
        if (const std::optional<QString> paint = CorrectedPaint(attribute.value())) {
          a.append(attribute.qualifiedName().toString(), *paint);
          continue;
        }
      }
      if (attributeName == u"style") {
        bool changed = false;
        const QString style = StyleWithCorrectedPaint(attribute.value().toString(), changed);
        if (changed) {
          a.append(attribute.qualifiedName().toString(), style);
          continue;
        }
      }
      a.append(attribute);
    }

    Open open;
    if (root) {
      viewports_.push_back(RootViewport(original));
      open.viewport = true;
      Write(ns, name, a);
    } else if (name == "svg") {
      NestedSvg(ns, a, open);
    } else if (name == "symbol") {
      // Drawn only where it is used.
      writer_.writeStartElement(ns, "defs");
      Write(ns, "g", a, {"viewBox", "preserveAspectRatio", "x", "y", "width", "height"});
      open.closes = 2;
      const std::optional<SvgViewBox> box = ParseViewBox(a.value("viewBox").toString());
      viewports_.push_back(box ? ViewportBox{box->width, box->height, true} : Viewport());
      open.viewport = true;
    } else if (name == "use") {
      Use(ns, a);
    } else if (name == "a") {
      // A link is a group to draw (Qt leaves its content out).
      Write(ns, "g", a);
    } else if (const std::optional<QString> d = name == "rect" ? RoundedRectPath(a) : std::nullopt) {
      Write(ns, "path", a, {"x", "y", "width", "height", "rx", "ry"});
      writer_.writeAttribute("d", *d);
    } else if (name == "path" && a.value("d").size() > kPathPieceCommands) {
      LongPath(ns, a);
    } else {
      Write(ns, name, a);
    }
    open_.push_back(open);
  }

  // Starts element `name` with the attributes a, less those in `without`,
  // and the namespace declarations of the element read.
  void Write(const QString& ns, const QString& name, const QXmlStreamAttributes& a,
             std::initializer_list<const char*> without = {}) {
    writer_.writeStartElement(ns, name);
    for (const QXmlStreamNamespaceDeclaration& declaration : reader_.namespaceDeclarations())
      writer_.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
    for (const QXmlStreamAttribute& attribute : a) {
      const bool left = attribute.namespaceUri().isEmpty() &&
                        std::any_of(without.begin(), without.end(),
                                    [&](const char* n) { return attribute.name() == QLatin1String(n); });
      if (!left) writer_.writeAttribute(attribute);
    }
  }

  double Length(const QXmlStreamAttributes& a, const char* name, double otherwise) const {
    if (!a.hasAttribute(name)) return otherwise;
    bool ok = false;
    const double v = a.value(name).toDouble(&ok);
    return ok && std::isfinite(v) ? v : otherwise;
  }

  // A nested <svg>: a group placed at x, y with its viewBox fitted into
  // width x height (100% of the viewport it stands in when not given).
  void NestedSvg(const QString& ns, const QXmlStreamAttributes& a, Open& open) {
    const ViewportBox& outer = Viewport();
    const double x = Length(a, "x", 0), y = Length(a, "y", 0);
    const double width = Length(a, "width", outer.known ? outer.width : 0);
    const double height = Length(a, "height", outer.known ? outer.height : 0);
    QTransform placement = QTransform::fromTranslate(x, y);
    ViewportBox inner{width, height, outer.known || (a.hasAttribute("width") && a.hasAttribute("height"))};
    if (const std::optional<SvgViewBox> box = ParseViewBox(a.value("viewBox").toString())) {
      if (!(width > 0 && height > 0))
        throw SvgImportError("the nested <svg> at line " + std::to_string(reader_.lineNumber()) +
                             " has a viewBox but no size to fit it into; give it a width and a height");
      placement =
          ViewBoxToViewport(*box, width, height, a.value("preserveAspectRatio").toString()) * placement;
      inner = ViewportBox{box->width, box->height, true};
    }
    Write(ns, "g", a, {"x", "y", "width", "height", "viewBox", "preserveAspectRatio", "transform"});
    writer_.writeAttribute("transform", Matrix(placement));
    viewports_.push_back(inner);
    open.viewport = true;
  }

  // A <use>: x and y become part of its transform; for a symbol with a
  // viewBox, so does the viewBox fitted into the use's width and height.
  void Use(const QString& ns, const QXmlStreamAttributes& a) {
    const QString href = Href(a);
    const auto symbol = href.startsWith('#') ? symbols_.find(href.mid(1)) : symbols_.end();
    if (symbol == symbols_.end()) {
      Write(ns, "use", a);
      return;
    }
    const ViewportBox& outer = Viewport();
    const double width = Length(a, "width", outer.known ? outer.width : 0);
    const double height = Length(a, "height", outer.known ? outer.height : 0);
    if (!(width > 0 && height > 0))
      throw SvgImportError(
          "the <use> at line " + std::to_string(reader_.lineNumber()) +
          " draws a symbol with a viewBox but gives it no size; give the use a width and a height");
    const QTransform fit = ViewBoxToViewport(symbol->box, width, height, symbol->preserveAspectRatio) *
                           QTransform::fromTranslate(Length(a, "x", 0), Length(a, "y", 0));
    Write(ns, "use", a, {"x", "y", "width", "height", "transform"});
    writer_.writeAttribute("transform", a.value("transform").toString() + ' ' + Matrix(fit));
  }

  // A path Qt would cut off: a group of pieces with the path's attributes.
  void LongPath(const QString& ns, const QXmlStreamAttributes& a) {
    const std::vector<QString> pieces = SplitPathData(a.value("d"));
    if (pieces.size() <= 1) {
      Write(ns, "path", a);
      return;
    }
    Write(ns, "g", a, {"d"});
    for (const QString& piece : pieces) {
      writer_.writeEmptyElement(ns, "path");
      writer_.writeAttribute("d", piece);
    }
  }

  QXmlStreamReader reader_;
  QByteArray out_;
  QXmlStreamWriter writer_;
  const QHash<QString, SymbolView> symbols_;
  std::vector<ViewportBox> viewports_;
  std::vector<Open> open_;
  int dropping_ = 0;  // depth inside a dropped element
};

}  // namespace

bool DroppedForRenderer(QStringView elementName) {
  return elementName == u"clipPath" || elementName == u"mask" || elementName == u"marker" ||
         elementName == u"pattern" || elementName == u"flowRoot";
}

QByteArray RenderableSvg(const QByteArray& data) {
  return Rewriter(data).Run();
}
