/*
 * Turns a viewBox attribute into four checked numbers and maps that box onto a viewport at the
 * origin as one scale-and-translate transform. ParseViewBox decides whether an element has a
 * viewBox at all, and ViewBoxToViewport is then called with its result.
 */
#include "job/svg/svg_viewbox.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

std::optional<SvgViewBox> ParseViewBox(const QString& text) {
  static const QRegularExpression kSeparators("[\\s,]+");
  const QStringList parts = text.trimmed().split(kSeparators, Qt::SkipEmptyParts);
  if (parts.size() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].toDouble(&ok);
    if (!ok || !std::isfinite(v[i])) return std::nullopt;
  }
  // The negated test also rejects a zero width or height, which would divide by zero in
  // ViewBoxToViewport.
  if (!(v[2] > 0 && v[3] > 0)) return std::nullopt;
  return SvgViewBox{v[0], v[1], v[2], v[3]};
}

QTransform ViewBoxToViewport(const SvgViewBox& box, double width, double height,
                             const QString& preserveAspectRatio) {
  double sx = width / box.width;
  double sy = height / box.height;
  double tx = 0;
  double ty = 0;
  const QStringList aspect = preserveAspectRatio.simplified().split(' ', Qt::SkipEmptyParts);
  // "defer" only matters for images.
  const qsizetype first = !aspect.isEmpty() && aspect[0] == "defer" ? 1 : 0;
  const QString align = aspect.size() > first ? aspect[first] : QString("xMidYMid");
  if (align != "none") {
    const bool slice = aspect.size() > first + 1 && aspect[first + 1] == "slice";
    // Meet takes the smaller scale so the whole box fits; slice takes the larger so the viewport
    // is covered.
    sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
    const auto fraction = [](QStringView part, QStringView min, QStringView max) {
      return part == min ? 0.0 : part == max ? 1.0 : 0.5;
    };
    // For a box 0 0 100 50 in a 200 by 200 viewport with xMidYMid meet, sx is 2 and sy is 4, so
    // both become 2. The width leaves nothing over (200 - 200 = 0), while the height leaves 200 -
    // 100 = 100, so ty is 100 × 0.5 = 50. An unknown alignment word also counts as Mid.
    tx = (width - box.width * sx) * fraction(QStringView(align).left(4), u"xMin", u"xMax");
    ty = (height - box.height * sy) * fraction(QStringView(align).mid(4), u"YMin", u"YMax");
  }
  // The box origin is scaled too, so that the point (box.x, box.y) lands at (tx, ty).
  return QTransform(sx, 0, 0, sy, tx - sx * box.x, ty - sy * box.y);
}
