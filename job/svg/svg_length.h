#pragma once
// SVG lengths in absolute units, as CSS defines them (96 pixels to the inch).

#include <QStringView>
#include <optional>

// The length in CSS pixels: a number with no unit or px, pt, pc, mm, cm, in
// or Q. nullopt for percentages, font-relative units, anything unreadable
// and values that are not finite.
std::optional<double> SvgLengthInPixels(QStringView text);
