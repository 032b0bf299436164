#pragma once
// viewBox and preserveAspectRatio: how the user units of an <svg> or a
// <symbol> map onto the viewport it is given (SVG 1.1, 7.7 and 7.8). The
// root page, nested <svg> elements and symbols drawn through <use> share it.

#include <QString>
#include <QTransform>
#include <optional>

struct SvgViewBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// The four numbers of a viewBox attribute; nullopt when absent, unreadable
// or not positive in width and height (the element then has no viewBox).
std::optional<SvgViewBox> ParseViewBox(const QString& text);

// Maps the viewBox onto a viewport of width x height at the origin, aligned
// and scaled as preserveAspectRatio says ("xMidYMid meet" when empty).
QTransform ViewBoxToViewport(const SvgViewBox& box, double width, double height,
                             const QString& preserveAspectRatio);
