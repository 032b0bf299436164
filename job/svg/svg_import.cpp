#include "job/svg/svg_import.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "job/svg/file_head.h"
#include "job/svg/path_recorder.h"
#include "job/svg/qt_message_capture.h"
#include "job/svg/svg_rewrite.h"

namespace {

// Text needs fonts, and fonts need a GUI application object. A program
// without one (the command-line tool, tests) gets one on the offscreen
// platform, created once and kept until the process ends. What the platform
// says while it starts (a missing runtime folder) goes to the log with the
// rest of Qt's messages during the import.

void EnsureGuiApplication() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (QCoreApplication::instance()) return;
    static int argc = 3;
    static char name[] = "orvexprint";
    static char platformSwitch[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformSwitch, platform, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
  });
}

// The in-memory colour word: red in the lowest byte, opaque.
std::uint32_t ColorWord(std::uint32_t argb) {
  return 0xFF000000u | static_cast<std::uint32_t>(qBlue(argb)) << 16 |
         static_cast<std::uint32_t>(qGreen(argb)) << 8 | static_cast<std::uint32_t>(qRed(argb));
}

bool Same(const ExtendedPoint& a, const ExtendedPoint& b) {
  return a.x == b.x && a.y == b.y;
}

// Turns recorded outlines (points, y down) into vertex records (y up).
class RecordWriter {
 public:
  RecordWriter(VertexRecords& records, double pageHeight) : records_(records), pageHeight_(pageHeight) {}

  void Add(const RecordedOutline& outline) {
    const std::uint32_t color = ColorWord(outline.color);
    const QPainterPath& path = outline.path;
    ExtendedPoint at{};
    std::int32_t vnum = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element& e = path.elementAt(i);
      const ExtendedPoint p = Point(e);
      if (e.isMoveTo()) {
        Push(p, p, p, p, 0, color);
        vnum = 0;
        at = p;
      } else if (e.isLineTo()) {
        if (Same(p, at)) continue;
        Push(p, p, at, at, ++vnum, color);
        at = p;
      } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
        const ExtendedPoint c1 = p;
        const ExtendedPoint c2 = Point(path.elementAt(i + 1));
        const ExtendedPoint end = Point(path.elementAt(i + 2));
        i += 2;
        if (Same(c1, at) && Same(c2, at) && Same(end, at)) continue;
        Push(end, c2, c1, at, ++vnum, color);
        at = end;
      }
    }
  }

 private:
  ExtendedPoint Point(const QPainterPath::Element& e) const {
    const double x = e.x;
    const double y = pageHeight_ - e.y;
    if (!(std::fabs(x) <= kMaxVertexCoordinate && std::fabs(y) <= kMaxVertexCoordinate))
      throw SvgImportError("the drawing reaches beyond +-10000000 points (about 3.5 km); it is not imported");
    return ExtendedPoint{x, y};
  }

  void Push(const ExtendedPoint& anch, const ExtendedPoint& left, const ExtendedPoint& right,
            const ExtendedPoint& prev, std::int32_t vnum, std::uint32_t color) {
    if (records_.size() >= kMaxVertexRecords)
      throw SvgImportError("the drawing makes more than " + std::to_string(kMaxVertexRecords) +
                           " vertex records; it is not imported");
    VertexRecord r;
    r.anch = anch;
    r.left = left;
    r.right = right;
    r.prev = prev;
    r.vnum = vnum;
    r.color = color;
    records_.push_back(r);
  }

  VertexRecords& records_;
  double pageHeight_;
};

// The names separated by commas; beyond the first `shown`, only their count.
std::string JoinNames(const std::vector<std::string>& names, std::size_t shown = 10) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

// What the renderer said about the drawing (category qt.svg) is for the
// user; the rest (fonts, the platform) goes to the log.
void SortQtMessages(const std::vector<QtMessage>& messages, SvgImport& result) {
  std::vector<std::string> renderer;
  for (const QtMessage& message : messages) {
    if (message.category != "qt.svg") {
      result.logLines.push_back("SVG import: " + message.category + ": " + message.text);
      continue;
    }
    // "<input>:1:320: Could not resolve property: #x": the rewritten copy's
    // position means nothing to the user.
    std::string text = message.text;
    if (text.rfind("<input>:", 0) == 0) {
      const std::size_t end = text.find(": ", 8);
      text = end == std::string::npos ? text : text.substr(end + 2);
    }
    if (std::find(renderer.begin(), renderer.end(), text) == renderer.end()) renderer.push_back(text);
  }
  if (!renderer.empty())
    result.warnings.push_back("the drawing may not be cut as drawn; the SVG renderer says: " +
                              JoinNames(renderer, 5));
}

}  // namespace

SvgImport ImportSvg(const QByteArray& data, const SvgLimits& limits) {
  const SvgDocumentInfo info = ScanSvgDocument(data, limits);
  SvgImport result;
  QtMessageCapture qtMessages;
  if (info.hasText) EnsureGuiApplication();
  QSvgRenderer renderer(RenderableSvg(data));
  if (!renderer.isValid()) throw SvgImportError("the SVG renderer could not read the document");
  const QRectF page = info.page.userToPoints.mapRect(renderer.viewBoxF());
  PathRecordingDevice device(page.right(), page.bottom());
  {
    QPainter painter(&device);
    painter.setTransform(info.page.userToPoints);
    // The viewBox onto itself: the page transform above alone sets the size.
    renderer.render(&painter, renderer.viewBoxF());
  }
  PathRecordingEngine& engine = device.Engine();

  RecordWriter writer(result.records, info.page.pageHeight);
  for (const RecordedOutline& outline : engine.outlines) writer.Add(outline);
  if (result.records.empty())
    throw SvgImportError(info.pictures > 0 ? "the drawing holds only pictures, no shape to cut"
                                           : "the drawing holds no drawable shape");
  if (info.pictures > 0)
    result.warnings.push_back("pictures are not cut (" + std::to_string(info.pictures) +
                              (info.pictures == 1 ? " picture" : " pictures") + " left out)");

  if (!info.texts.empty())
    result.warnings.push_back(
        "text is cut as outlines laid out by the SVG import, which may place it differently from the drawing "
        "program; convert text to paths there (Inkscape: Path > Object to Path) for an exact cut: " +
        JoinNames(info.texts));
  if (!info.unsupported.empty())
    result.warnings.push_back("not cut as drawn: " + JoinNames(info.unsupported) +
                              "; in Inkscape, Object to Path, Release Clip or Release Mask before saving");
  SortQtMessages(qtMessages.Messages(), result);
  return result;
}

SvgImport ImportSvgFile(const std::string& fileName, const SvgLimits& limits) {
  FileHead file;
  try {
    file = ReadFileHead(fileName, kMaxSvgFileBytes);
  } catch (const std::runtime_error& e) {
    throw SvgImportError(std::string("SVG file: ") + e.what());
  }
  if (file.truncated)
    throw SvgImportError("SVG file \"" + fileName + "\" is larger than " +
                         std::to_string(kMaxSvgFileBytes >> 20) + " MB; it is not imported");
  try {
    // The file's bytes as they are, not a copy: a drawing near the size
    // limit would otherwise be held twice while it is read.
    return ImportSvg(QByteArray::fromRawData(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())),
                     limits);
  } catch (const SvgImportError& e) {
    throw SvgImportError("SVG file \"" + fileName + "\": " + e.what());
  }
}
