// SVG drawings a sign maker makes every day, each cut at the size Inkscape
// 1.2 shows for it (the boxes below are `inkscape --query-all` of the same
// document: x, y, width, height in CSS pixels of 96 to the inch, measured
// from the top left of the page), with nothing invisible cut, nothing
// visible lost and nothing outside the drawing opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>  // watches what the import opens; the check is Linux-only
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "job/svg/svg_import.h"
#include "support/temp_dir.h"

namespace {

// Only the opening of the root with its three namespaces; each caller appends the remaining
// attributes and the closing '>'.
const std::string kHead =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" )";

// A page 100 mm square whose user unit is the millimetre.
std::string MmPage(const std::string& body) {
  // With a viewBox of 100 units on 100 mm, one user unit is 1 mm. The page is then 100 / 25.4 * 72
  // = 283.465 points high, the figure the cases pass as pageHeightPoints.
  return kHead + R"(width="100mm" height="100mm" viewBox="0 0 100 100">)" + body + "</svg>";
}

// The rectangle every fixture below draws where nothing else is asked for:
// 20 x 10 mm at (10 mm, 10 mm).
const char* const kReferenceRect = R"(<rect x="10" y="10" width="20" height="10" fill="black"/>)";

struct Box {
  double x, y, width, height;  // CSS pixels from the top left of the page
};

// The box of the records (curves sampled), in CSS pixels from the top left.
Box BoxOf(const VertexRecords& records, double pageHeightPoints) {
  // The extremes start reversed so that the first point sampled sets all four.
  double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
  const auto add = [&](long double x, long double y) {
    left = std::min(left, static_cast<double>(x));
    right = std::max(right, static_cast<double>(x));
    bottom = std::min(bottom, static_cast<double>(y));
    top = std::max(top, static_cast<double>(y));
  };
  for (const VertexRecord& r : records) {
    // A record with vnum 0 is taken as a lone anchor point. Any other record is a cubic Bézier
    // from prev through the right and left handles to anch, sampled at 65 values of t from 0 to 1
    // in steps of 1/64.
    if (r.vnum == 0) {
      add(r.anch.x, r.anch.y);
      continue;
    }
    for (int i = 0; i <= 64; ++i) {
      const long double t = i / 64.0L, u = 1 - t;
      add(u * u * u * r.prev.x + 3 * u * u * t * r.right.x + 3 * u * t * t * r.left.x + t * t * t * r.anch.x,
          u * u * u * r.prev.y + 3 * u * u * t * r.right.y + 3 * u * t * t * r.left.y + t * t * t * r.anch.y);
    }
  }
  // Records are in points with y growing upward, so the top edge is the largest y, and it is
  // subtracted from the page height to measure from the top. Points become CSS pixels at 96 / 72,
  // so the reference rectangle's left edge at 10 mm = 28.3465 pt lands at 37.7953 px.
  constexpr double kPixelsPerPoint = 96.0 / 72;
  return Box{left * kPixelsPerPoint, (pageHeightPoints - top) * kPixelsPerPoint,
             (right - left) * kPixelsPerPoint, (top - bottom) * kPixelsPerPoint};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Each line ends in a newline, which gives readable failure messages and text to search.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A comb of 40,000 straight commands, 100 mm wide and 1 mm high, filled.
std::string LongPath() {
  // std::to_string prints six decimals, so x runs 0.025, 0.050 and so on up to 999.975, while y
  // alternates between 5 and 0. A viewBox of 1000 x 10 units on 100 x 1 mm makes one unit 0.1 mm.
  // The comb therefore measures 377.953 x 3.77953 px on a page 2.83465 pt high.
  std::string d = "M 0 10";
  for (int i = 1; i < 40'000; ++i) d += " L " + std::to_string(i * 0.025) + (i % 2 ? " 5" : " 0");
  d += " L 1000 10 Z";
  return kHead + R"(width="100mm" height="1mm" viewBox="0 0 1000 10"><path fill="black" d=")" + d +
         R"("/></svg>)";
}

std::string Utf16WithByteOrderMark(const std::string& ascii) {
  // Little-endian UTF-16 puts a zero byte after each character, which is right only for ASCII
  // input.
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(SvgAsInkscapeDrawsIt, SizesAndShapesAreInkscapes) {
  struct Case {
    const char* name;
    std::string svg;
    // The page height in points, needed to turn the records' upward y into a distance from the
    // top.
    double pageHeightPoints;
    // In the percentages case the radius is 10% of the normalised diagonal sqrt((200² + 100²) / 2)
    // ≈ 158.1, so 15.81 units. The circle reaches x = 165.81 units = 82.9 mm and the rectangle
    // starts at 20 units = 10 mm, so the width is 72.9 mm = 275.55 px.
    Box inkscape;
    const char* warning = "";  // a warning that must be given ("" none at all)
  } cases[] = {
      {"an empty text Inkscape leaves behind",
       MmPage(R"(<text x="5" y="5"><tspan sodipodi:role="line"/></text><text> </text>)" +
              std::string(kReferenceRect)),
       283.465,
       {37.7953, 37.7953, 75.5906, 37.7953}},
      {"units on a shape without a viewBox, at 96 to the inch",
       kHead + R"(width="100mm" height="100mm"><rect width="50mm" height="20mm" fill="black"/></svg>)",
       283.465,
       {0, 0, 188.976, 75.5906}},
      {"pt, in and cm on shapes",
       kHead + R"(width="4in" height="4in"><rect x="0.5in" y="36pt" width="1in" height="2.54cm"/></svg>)",
       288,
       {48, 48, 96, 96}},
      {"a circle's radius with its unit",
       kHead + R"(width="100mm" height="100mm"><circle cx="20mm" cy="20mm" r="10mm"/></svg>)",
       283.465,
       {37.7953, 37.7953, 75.5906, 75.5906}},
      {"percentages of the viewport, a radius of its diagonal",
       kHead + R"(width="100mm" height="50mm" viewBox="0 0 200 100"><rect x="10%" y="20%" width="50%" )"
               R"(height="25%"/><circle cx="150" cy="50" r="10%"/></svg>)",
       141.732,
       {37.7953, 37.7953, 275.549, 86.5727}},
      {"a nested svg with its own viewBox",
       MmPage(R"(<svg x="10" y="10" width="50" height="25" viewBox="0 0 200 100"><rect width="200" )"
              R"(height="100"/></svg>)"),
       283.465,
       {37.7953, 37.7953, 188.976, 94.4882}},
      {"a symbol with a viewBox used with a width and height",
       MmPage(R"(<symbol id="s" viewBox="0 0 10 5"><rect width="10" height="5"/></symbol>)"
              R"(<use xlink:href="#s" x="10" y="10" width="50" height="25"/>)"),
       283.465,
       {37.7953, 37.7953, 188.976, 94.4882}},
      {"a symbol's preserveAspectRatio",
       MmPage(R"(<symbol id="s" viewBox="0 0 10 10" preserveAspectRatio="xMaxYMid meet"><rect width="10" )"
              R"(height="10"/></symbol><use xlink:href="#s" x="10" y="10" width="50" height="25"/>)"),
       283.465,
       {132.283, 37.7953, 94.4882, 94.4882}},
      {"invisible shapes are not cut",
       MmPage(
           R"(<rect width="80" height="80" opacity="0"/><rect width="81" height="81" style="opacity:0"/>)"
           R"(<g opacity="0"><rect width="82" height="82"/></g><rect width="83" height="83" fill-opacity="0"/>)"
           R"(<rect width="84" height="84" fill="none" stroke="black" stroke-opacity="0"/>)"
           R"(<rect width="85" height="85" fill="transparent"/><rect width="86" height="86" )"
           R"svg(fill="rgba(0,0,0,0)"/><rect width="87" height="87" style="fill:rgba(255, 0, 0, 0.0)"/>)svg" +
           std::string(kReferenceRect)),
       283.465,
       {37.7953, 37.7953, 75.5906, 37.7953}},
      {"a path of more than 32,000 commands is cut whole", LongPath(), 2.83465, {0, 0, 377.953, 3.77953}},
      {"UTF-16 with a byte-order mark",
       Utf16WithByteOrderMark(R"(<?xml version="1.0" encoding="UTF-16"?>)" + MmPage(kReferenceRect)),
       283.465,
       {37.7953, 37.7953, 75.5906, 37.7953}},
      {"a picture is left out and said so",
       MmPage(R"(<image xlink:href="data:image/png;base64,iVBORw0KGgo=" width="90" height="90"/>)" +
              std::string(kReferenceRect)),
       283.465,
       {37.7953, 37.7953, 75.5906, 37.7953},
       "pictures are not cut (1 picture left out)"},
      {"what the renderer cannot resolve is the program's own warning",
       MmPage(
           R"svg(<use xlink:href="#outline1"/><rect x="10" y="10" width="20" height="10" stroke="url(#none)"/>)svg"),
       283.465,
       {37.7953, 37.7953, 75.5906, 37.7953},
       "link #outline1 is undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Any exception fails this case alone, so the remaining cases still run.
      const SvgImport imported = ImportSvg(QByteArray::fromStdString(c.svg));
      const Box box = BoxOf(imported.records, c.pageHeightPoints);
      // A hundredth of a millimetre.
      constexpr double kTolerance = 0.04;
      EXPECT_NEAR(box.x, c.inkscape.x, kTolerance);
      EXPECT_NEAR(box.y, c.inkscape.y, kTolerance);
      EXPECT_NEAR(box.width, c.inkscape.width, kTolerance);
      EXPECT_NEAR(box.height, c.inkscape.height, kTolerance);
      // An empty warning text means the import must give no warning at all. Otherwise the text has
      // to appear among the warnings.
      if (*c.warning == '\0')
        EXPECT_TRUE(imported.warnings.empty()) << Joined(imported.warnings);
      else
        EXPECT_NE(Joined(imported.warnings).find(c.warning), std::string::npos) << Joined(imported.warnings);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(SvgAsInkscapeDrawsIt, PathPointsAreCountedAsThePathGrammarSplitsNumbers) {
  const struct {
    const char* data;
    std::size_t points;
  } cases[] = {
      {"", 0},
      {"M0 0L10 10", 2},
      {"M.5.5l-1-2", 2},            // ".5.5" and "-1-2" are two numbers each
      {"M1e-5,2E+3 l3.25e2 4", 2},  // exponents belong to their number
      {"M0 0C1 1 2 2 3 3z", 4},     // a curve's control points count
      {"M1 1 A5 5 0 0 1 9 9", 4},   // an arc's radii, angle and flags too (9 numbers)
      {"10,20 30,40 50,60", 3},     // a points list
      {"M 1 2 L x y 3", 1},         // junk between numbers is skipped
  };
  // The count is the numbers found, halved and rounded down. The arc case has 2 + 7 = 9 numbers
  // and counts 4. The junk case keeps 1, 2 and 3 and counts 1.
  for (const auto& c : cases) EXPECT_EQ(SvgPathPoints(QString(c.data)), c.points) << c.data;
}

TEST(SvgAsInkscapeDrawsIt, WhatCannotBeSizedOrTakesTooMuchIsRefusedEarly) {
  // The limits are checked at a smaller size here; the defaults (100,000
  // shapes, 20,000 characters, a million path points) keep the largest
  // import under 500 MB (bench_svg_import measures it).
  SvgLimits limits;
  // Every case goes past one of these lowered limits: 1001 shapes or path points against 1000, 501
  // characters against 500, or 1200 points made from two 600-point shapes.
  limits.maxShapes = 1000;
  limits.maxTextCharacters = 500;
  limits.maxPathPoints = 1000;
  std::string manyRects;
  for (int i = 0; i < 1001; ++i) manyRects += R"(<rect width="1" height="1"/>)";
  std::string longPath = "M0 0";
  // M0 0 plus 1000 line commands gives 1001 points, one over the limit.
  for (int i = 0; i < 1000; ++i) longPath += " L" + std::to_string(i % 90) + " " + std::to_string(i % 70);
  std::string manyPoints;
  // 600 points is under the limit on its own. The cases use two such lists, or one list drawn
  // twice, for 1200 points in all.
  for (int i = 0; i < 600; ++i) manyPoints += std::to_string(i % 90) + "," + std::to_string(i % 70) + " ";

  struct Case {
    const char* name;
    std::string svg;
    const char* message;
  } cases[] = {
      {"a length relative to a font", MmPage(R"(<rect width="2em" height="1"/>)"),
       "gives a length in em (relative to a font)"},
      {"a symbol with a viewBox used without a size in a drawing without one",
       kHead + R"(><symbol id="s" viewBox="0 0 1 1"><rect width="1" height="1"/></symbol>)"
               R"(<use xlink:href="#s"/></svg>)",
       "gives it no size"},
      {"more shapes than a sign has", MmPage(manyRects), "more than 1000 shapes"},
      {"a path longer than a sign has", MmPage(R"(<path stroke="black" d=")" + longPath + R"("/>)"),
       "paths hold more than 1000 points"},
      {"two polylines of 600 points",
       MmPage(R"(<polyline stroke="black" points=")" + manyPoints + R"("/><polygon points=")" + manyPoints +
              R"("/>)"),
       "paths hold more than 1000 points"},
      {"a path of 600 points drawn twice through use",
       MmPage(R"(<defs><polyline id="p" stroke="black" points=")" + manyPoints +
              R"("/></defs><use xlink:href="#p"/><use xlink:href="#p" x="5"/>)"),
       "paths expand to more than 1000 points once every <use> is resolved"},
      {"a book's worth of text", MmPage("<text>" + std::string(501, 'a') + "</text>"),
       "more than 500 characters of text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ImportSvg(QByteArray::fromStdString(c.svg), limits);
      // Reached only if the import accepted the drawing. An exception of any other type ends the
      // test as an error.
      ADD_FAILURE() << "imported";
    } catch (const SvgImportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Collects what Qt would print on the terminal while it is installed.
std::vector<std::string>* gTerminal = nullptr;
// gTerminal is a plain pointer because a Qt message handler is a bare function with no room for
// its own data. While the pointer is null, messages are dropped.
void TerminalHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (gTerminal) gTerminal->push_back(message.toStdString());
}

TEST(SvgAsInkscapeDrawsIt, QtsOwnDiagnosticsDoNotReachTheTerminal) {
  std::vector<std::string> terminal;
  gTerminal = &terminal;
  // The handler stays in place only around the import. The handler before it is put back, and the
  // pointer is cleared, before the vector leaves scope.
  const QtMessageHandler before = qInstallMessageHandler(TerminalHandler);
  const SvgImport imported = ImportSvg(QByteArray::fromStdString(
      MmPage(R"(<use xlink:href="#outline1"/><text x="5" y="50" font-size="8">Sign</text>)" +
             std::string(kReferenceRect))));
  qInstallMessageHandler(before);
  gTerminal = nullptr;
  EXPECT_TRUE(terminal.empty()) << Joined(terminal);
  // The undefined link still comes out, as a warning of the import rather than on the terminal.
  EXPECT_NE(Joined(imported.warnings).find("link #outline1 is undefined"), std::string::npos)
      << Joined(imported.warnings);
}

// Every way a drawing can name another file: none of them is opened (a
// named pipe would hang the import if it were), and the drawing is still cut.
TEST(SvgAsInkscapeDrawsIt, OpensNothingButTheDrawing) {
  TempDir dir;
  // These files exist before the watch starts, so writing them raises no events. Each one holds a
  // readable drawing.
  for (const char* name : {"picture.png", "other.svg", "style.css", "entity.xml", "script.js"})
    WriteWholeFile(dir.File(name),
                   "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>");
  const std::string pipe = dir.File("pipe");
  // Opening a named pipe for reading blocks until a writer opens it, so an import that opened this
  // picture would not return.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string d = dir.Path().string() + "/";
  const std::string svg =
      R"(<?xml version="1.0"?><?xml-stylesheet type="text/css" href=")" + d + R"(style.css"?>)" +
      R"(<!DOCTYPE svg [<!ENTITY ext SYSTEM ")" + d + R"(entity.xml">]>)" + kHead +
      R"(width="100mm" height="100mm" viewBox="0 0 100 100">)" + R"(<style>@import url(")" + d +
      R"(style.css");</style>)" + R"(<image xlink:href=")" + pipe + R"(" width="50" height="50"/>)" +
      R"(<image href="file://)" + d + R"(picture.png" width="50" height="50"/>)" + R"(<use xlink:href=")" +
      d + R"(other.svg#a"/><script xlink:href=")" + d + R"(script.js"/>)" +
      R"(<filter id="f"><feImage xlink:href=")" + d + R"(picture.png"/></filter>)" + R"(<a xlink:href=")" +
      d + R"(other.svg"><rect x="10" y="10" width="20" height="10" fill="url()" + d +
      R"(other.svg#g) black"/></a></svg>)";

#ifdef __linux__
  // The watch starts only now, after every file and the pipe were made, so each event it records
  // comes from the import. It is non-blocking, so the single read at the end returns at once when
  // nothing happened.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_OPEN | IN_ACCESS), 0);
#endif

  // The import runs on its own thread so a blocked import can be timed out instead of stopping the
  // whole run.
  auto import = std::async(std::launch::async, [&] { return ImportSvg(QByteArray::fromStdString(svg)); });
  if (import.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Let a reader blocked on the pipe go, so the test ends.
    ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "the import hangs on a picture that is a named pipe";
  }
  try {
    // get rethrows an exception thrown inside the thread, and it is caught below as a failure.
    const SvgImport imported = import.get();
    EXPECT_FALSE(imported.records.empty());
    EXPECT_NE(Joined(imported.warnings).find("pictures are not cut (2 pictures left out)"), std::string::npos)
        << Joined(imported.warnings);
  } catch (const SvgImportError& e) {
    ADD_FAILURE() << e.what();
  }

#ifdef __linux__
  char events[4096];
  // One non-blocking read; with no events it returns -1, which passes the final check.
  const ssize_t n = ::read(watch, events, sizeof events);
  ::close(watch);
  std::string opened;
  for (ssize_t at = 0; n > 0 && at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    // An event on the watched folder itself carries no name, so len is 0.
    opened += std::string(event->len ? event->name : "(the folder)") + " ";
    // Each event is a fixed header followed by len bytes of name, so the next event starts after
    // both.
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  // Any positive count means some file in the folder was opened or read, and their names are
  // listed.
  EXPECT_LE(n, 0) << "opened: " << opened;
#endif
}

}  // namespace
