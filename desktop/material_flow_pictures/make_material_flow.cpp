// Draws the four material-flow pictures ("MaterialFlow ul.bmp" ... "lr.bmp")
// into the folder given as the only argument. Each shows the sheet with the
// chosen origin corner marked in red and a blue arrow along the sheet, away
// from the origin's side: the way the media moves under the cutter.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>
#include <string>

namespace {

constexpr int kSize = 287;

struct Corner {
  const char* code;
  bool left;
  bool upper;
};

void DrawPicture(const Corner& corner, const std::string& fileName) {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(QColor(0xF8, 0xF8, 0xF8));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // The sheet.
  const QRectF sheet(28, 48, kSize - 56, kSize - 96);
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 3));
  p.setBrush(Qt::white);
  p.drawRect(sheet);

  // The origin corner.
  const QPointF origin(corner.left ? sheet.left() : sheet.right(),
                       corner.upper ? sheet.top() : sheet.bottom());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD0, 0x20, 0x20));
  p.drawEllipse(origin, 16, 16);

  // The arrow: from the origin's side across the sheet.
  const double y = sheet.center().y();
  const double from = corner.left ? sheet.left() + 30 : sheet.right() - 30;
  const double to = corner.left ? sheet.right() - 30 : sheet.left() + 30;
  const double head = corner.left ? -44 : 44;
  p.setPen(QPen(QColor(0x20, 0x50, 0xC0), 14, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(from, y), QPointF(to + head * 0.6, y));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x50, 0xC0));
  p.drawPolygon(QPolygonF({QPointF(to, y), QPointF(to + head, y - 32), QPointF(to + head, y + 32)}));
  p.end();

  if (!image.save(QString::fromStdString(fileName), "BMP")) {
    std::fprintf(stderr, "make_material_flow: cannot write %s\n", fileName.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_material_flow FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (const Corner& corner : {Corner{"ul", true, true}, Corner{"ll", true, false}, Corner{"ur", false, true},
                               Corner{"lr", false, false}})
    DrawPicture(corner, folder + "/MaterialFlow " + corner.code + ".bmp");
  return 0;
}
