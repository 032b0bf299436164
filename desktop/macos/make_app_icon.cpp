// Renders the app's icon (an SVG) into a macOS icon set: the PNG sizes that
// iconutil turns into the bundle's .icns.
//
//   make_app_icon ICON.svg OUT.iconset

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // Exit code 2 marks wrong usage, and 1 marks an unreadable icon or an unwritable PNG.
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_app_icon ICON.svg OUT.iconset\n");
    return 2;
  }
  // The offscreen platform lets the tool render without a display; it has to be set before
  // QGuiApplication is created.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer icon(QString::fromLocal8Bit(argv[1]));
  if (!icon.isValid()) {
    std::fprintf(stderr, "make_app_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  // Five point sizes at scales 1 and 2 give ten PNGs, from 16 to 1024 pixels square.
  for (const int points : {16, 32, 128, 256, 512}) {
    for (const int scale : {1, 2}) {
      const int pixels = points * scale;
      QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
      // The image is filled with transparency first, because a new QImage's pixels are
      // uninitialised and the SVG may not cover them all.
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      icon.render(&painter, QRectF(0, 0, pixels, pixels));
      painter.end();
      const std::string name = "icon_" + std::to_string(points) + "x" + std::to_string(points) +
                               (scale == 2 ? "@2x" : "") + ".png";
      if (!image.save(QString::fromStdString((folder / name).string()), "PNG")) {
        std::fprintf(stderr, "make_app_icon: cannot write %s\n", (folder / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
