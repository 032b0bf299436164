/*
 * Builds an SVG document as text while drawing and writes it out on save. DrawLine keeps adding to
 * the open contour as long as each new segment starts where the last one ended, with the same
 * stroke and opacity. Any other segment, any rectangle, and Document itself either close that
 * contour or emit it, so elements stay in drawing order. Numbers are formatted with to_chars,
 * which does not depend on the locale.
 */
#include "cli/svg_surface.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "settings/file_write.h"

namespace {

// A coordinate with at most two decimals, "." as separator whatever the locale.
std::string Number(float value) {
  char buffer[64];
  // Formats with two fixed decimals, then cuts trailing zeros and a bare point: 1.50 gives 1.5,
  // 2.00 gives 2, and -0.001 goes through -0.00 and -0 to 0.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

// "#rrggbb" of a colour word with red in the lowest byte.
std::string RgbText(AlphaColor color) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "#";
  // Red comes from the lowest byte, so 0xFF0000FF gives #ff0000. The alpha byte is left to
  // OpacityText.
  for (int shift : {0, 8, 16}) {
    const unsigned channel = (color >> shift) & 0xFFu;
    text += kHex[channel >> 4];
    text += kHex[channel & 0xFu];
  }
  return text;
}

// The colour's own alpha times opacity, 0..1.
std::string OpacityText(AlphaColor color, float opacity) {
  // Alpha 255 with opacity 0.5 gives 0.5, and alpha 128 with opacity 1 gives 0.50196, which prints
  // as 0.5.
  const float alpha = static_cast<float>((color >> 24) & 0xFFu) / 255.0f * std::clamp(opacity, 0.0f, 1.0f);
  return Number(alpha);
}

bool Finite(const PointF& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

SvgSurface::SvgSurface(float width, float height) : width_(width), height_(height) {}

void SvgSurface::DrawLine(const PointF& from, const PointF& to, float opacity) {
  if (!Finite(from) || !Finite(to)) return;  // keeps the document valid
  // Coordinates are compared exactly. The segments (0,0)-(10,0) and then (10,0)-(10,5) in one
  // colour give "M0 0 L10 0 L10 5", but a second segment starting at 10.001 opens a new path.
  const bool continues = !contour_.empty() && from.x == contourEnd_.x && from.y == contourEnd_.y &&
                         stroke_ == contourStroke_ && opacity == contourOpacity_;
  if (!continues) {
    FinishContour();
    contour_ = "M" + Number(from.x) + " " + Number(from.y);
    contourStroke_ = stroke_;
    contourOpacity_ = opacity;
  }
  contour_ += " L" + Number(to.x) + " " + Number(to.y);
  contourEnd_ = to;
}

std::string SvgSurface::FinishedContour() const {
  if (contour_.empty()) return "";
  return "<path d=\"" + contour_ + "\" fill=\"none\" stroke=\"" + RgbText(contourStroke_) +
         "\" stroke-opacity=\"" + OpacityText(contourStroke_, contourOpacity_) + "\"/>\n";
}

void SvgSurface::FinishContour() {
  body_ += FinishedContour();
  contour_.clear();
}

void SvgSurface::FillRect(const RectF& rect, float cornerRadius, float opacity) {
  const PointF topLeft{rect.left, rect.top};
  const PointF size{rect.Width(), rect.Height()};
  // Rectangles with a negative width or height are dropped, just like non-finite ones.
  if (!Finite(topLeft) || !Finite(size) || size.x < 0 || size.y < 0) return;
  // The open path goes into body_ first, so it comes before this rectangle in the output.
  FinishContour();
  body_ += "<rect x=\"" + Number(rect.left) + "\" y=\"" + Number(rect.top) + "\" width=\"" + Number(size.x) +
           "\" height=\"" + Number(size.y) + "\" rx=\"" + Number(cornerRadius) + "\" fill=\"" +
           RgbText(fill_) + "\" fill-opacity=\"" + OpacityText(fill_, opacity) + "\"/>\n";
}

// The open contour is appended without being closed, so Document stays const and drawing can go on
// afterwards.
std::string SvgSurface::Document() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         Number(width_) + "\" height=\"" + Number(height_) + "\" viewBox=\"0 0 " + Number(width_) + " " +
         Number(height_) + "\" stroke-width=\"1\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n" +
         body_ + FinishedContour() + "</svg>\n";
}

void SvgSurface::SaveToFile(const std::string& fileName) const {
  const Result replaced = ReplaceFileContents(fileName, Document(), 0666);
  if (!replaced.IsOk())
    throw std::runtime_error("cannot write picture file \"" + fileName + "\": " + replaced.message);
}
