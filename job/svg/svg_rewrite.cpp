#include "job/svg/svg_rewrite.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "job/svg/svg_length.h"

namespace {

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
  const auto n = [](double v) { return QString::number(v, 'g', 17); };
  const QString arc = " A " + n(r) + " " + n(s) + " 0 0 1 ";
  return "M " + n(*x + r) + " " + n(*y) + " H " + n(*x + *w - r) + arc + n(*x + *w) + " " + n(*y + s) +
         " V " + n(*y + *h - s) + arc + n(*x + *w - r) + " " + n(*y + *h) + " H " + n(*x + r) + arc + n(*x) +
         " " + n(*y + *h - s) + " V " + n(*y + s) + arc + n(*x + r) + " " + n(*y) + " Z";
}

bool IsGeometry(QStringView name) {
  return name == u"x" || name == u"y" || name == u"width" || name == u"height" || name == u"rx" ||
         name == u"ry";
}

}  // namespace

bool DroppedForRenderer(QStringView elementName) {
  return elementName == u"clipPath" || elementName == u"mask" || elementName == u"marker" ||
         elementName == u"pattern" || elementName == u"flowRoot";
}

QByteArray RenderableSvg(const QByteArray& data) {
  QByteArray out;
  QXmlStreamReader reader(data);
  QXmlStreamWriter writer(&out);
  int dropping = 0;  // depth inside a dropped element
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.hasError()) return data;
    if (dropping > 0) {
      if (reader.isStartElement()) ++dropping;
      if (reader.isEndElement()) --dropping;
      continue;
    }
    if (reader.isStartElement()) {
      const QStringView name = reader.name();
      if (DroppedForRenderer(name)) {
        dropping = 1;
        // A pattern's id stays resolvable, as a paint without one colour.
        if (name == u"pattern" && reader.attributes().hasAttribute("id")) {
          writer.writeEmptyElement(reader.namespaceUri().toString(), "linearGradient");
          writer.writeAttribute("id", reader.attributes().value("id").toString());
        }
        continue;
      }
      std::optional<QString> d;
      if (name == u"rect") d = RoundedRectPath(reader.attributes());
      if (name == u"symbol" || d) {
        const QString ns = reader.namespaceUri().toString();
        if (name == u"symbol") writer.writeStartElement(ns, "defs");
        writer.writeStartElement(ns, d ? "path" : "g");
        for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations())
          writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes())
          if (!d || !IsGeometry(attribute.qualifiedName())) writer.writeAttribute(attribute);
        if (d) writer.writeAttribute("d", *d);
        continue;
      }
    }
    if (reader.isEndElement() && reader.name() == u"symbol") {
      writer.writeEndElement();  // g
      writer.writeEndElement();  // defs
      continue;
    }
    writer.writeCurrentToken(reader);
  }
  return out;
}
