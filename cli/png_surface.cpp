/*
 * Paints the preview onto an in-memory ARGB image with antialiasing and encodes it as PNG when it
 * is saved. The constructor opens one QPainter on the image, which every draw call uses, and the
 * destructor ends it. Each draw call sets that painter's pen or brush from the current stroke or
 * fill colour scaled by the call's opacity. Saving encodes the image into a memory buffer and
 * hands the bytes to ReplaceFileContents.
 */
#include "cli/png_surface.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "settings/file_write.h"

namespace {

// A colour word (red in the lowest byte) times opacity.
QColor ToColor(AlphaColor c, float opacity) {
  // Only the alpha byte is scaled, and opacity is clamped first, so 1.7 acts as 1 and -0.2 as 0.
  // For alpha 255 and opacity 0.5 the product is 127.5, which rounds to 128.
  const float alpha = static_cast<float>((c >> 24) & 0xFFu) * std::clamp(opacity, 0.0f, 1.0f);
  return QColor(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu),
                static_cast<int>((c >> 16) & 0xFFu), static_cast<int>(std::lround(alpha)));
}

bool Finite(float v) {
  return std::isfinite(v);
}

}  // namespace

// Width and height are rounded to whole pixels, so 99.6 becomes 100.
PngSurface::PngSurface(float width, float height)
    : image_(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)),
             QImage::Format_ARGB32_Premultiplied) {
  // A newly built QImage holds uninitialized data, so it is filled white before any painting;
  // areas that are never drawn then save as white.
  image_.fill(Qt::white);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setRenderHint(QPainter::Antialiasing);
}

PngSurface::~PngSurface() {
  painter_->end();
}

void PngSurface::DrawLine(const PointF& from, const PointF& to, float opacity) {
  // Non-finite coordinates are dropped, so one bad point costs only that segment and never reaches
  // the painter.
  if (!Finite(from.x) || !Finite(from.y) || !Finite(to.x) || !Finite(to.y)) return;
  QPen pen(ToColor(stroke_, opacity));
  pen.setWidthF(1);
  pen.setCapStyle(Qt::RoundCap);
  painter_->setPen(pen);
  painter_->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void PngSurface::FillRect(const RectF& rect, float cornerRadius, float opacity) {
  if (!Finite(rect.left) || !Finite(rect.top) || !Finite(rect.Width()) || !Finite(rect.Height())) return;
  // With NoPen only the brush paints, so the rectangle gets no outline in the stroke colour.
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(ToColor(fill_, opacity));
  painter_->drawRoundedRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), cornerRadius,
                            cornerRadius);
}

void PngSurface::SaveToFile(const std::string& fileName) const {
  // Encoded in memory first, then written through the same file writer as
  // every other output, so a pipe, a folder or a read-only file is refused
  // instead of being truncated or replaced.
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image_))
    throw std::runtime_error("cannot write picture file \"" + fileName +
                             "\": " + writer.errorString().toStdString());
  const Result replaced = ReplaceFileContents(
      fileName, std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())), 0666);
  if (!replaced.IsOk())
    throw std::runtime_error("cannot write picture file \"" + fileName + "\": " + replaced.message);
}
