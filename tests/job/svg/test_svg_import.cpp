// The SVG import: small documents whose records are worked out by hand
// (shapes, transforms, units, colours, use, hidden elements), curved shapes
// checked against their exact outline, text, and documents it must refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "job/svg/svg_import.h"

namespace {

// A 1 in by 1 in page whose user unit is one point: y upwards is 72 - y.
std::string Page(const std::string& body) {
  // The viewBox matches the 72pt size, so one user unit is one point. The xlink namespace is
  // declared here so that bodies may use xlink:href.
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
         R"(width="72pt" height="72pt" viewBox="0 0 72 72">)" +
         body + "</svg>";
}

// Returns fixed three-decimal text with trailing zeros cut. "%.3f" always leaves a point, so the
// zero loop stops there: "10.000" becomes "10", not "1", and "7.200" becomes "7.2".
std::string Number(long double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative value prints as "-0.000" and trims to "-0". It is mapped to "0" so that a
  // signed zero does not break the comparison.
  return s == "-0" ? "0" : s;
}

// The y written is whatever the records hold, which is already measured upward.
std::string Point(const ExtendedPoint& p) {
  return Number(p.x) + "," + Number(p.y);
}

// The records as path text: "#RRGGBB M x,y L x,y C x1,y1 x2,y2 x,y", one
// path per "#", coordinates in points to three decimals.
std::string PathText(const VertexRecords& records) {
  std::string text;
  for (const VertexRecord& r : records) {
    // A record with vnum 0 starts a new path and carries its colour. Red is read from the low
    // byte, green from the next and blue from bits 16 to 23. A space is added only before the
    // second and later paths.
    if (r.vnum == 0) {
      char colour[16];
      std::snprintf(colour, sizeof colour, "#%02X%02X%02X", r.color & 0xFF, (r.color >> 8) & 0xFF,
                    (r.color >> 16) & 0xFF);
      text += std::string(text.empty() ? "" : " ") + colour + " M " + Point(r.anch);
    } else if (r.prev.x == r.right.x && r.prev.y == r.right.y && r.left.x == r.anch.x &&
               r.left.y == r.anch.y) {
      text += " L " + Point(r.anch);
    } else {
      // The order is right, then left, then anch: right is the control next to the start (prev),
      // left the one next to the end.
      text += " C " + Point(r.right) + " " + Point(r.left) + " " + Point(r.anch);
    }
  }
  return text;
}

// Each case is a document, the exact path text its records must print as, and whether any warning
// is expected. The expected coordinates can be traced by hand. Nested groups: translate(10,5)
// after scale(2) sends (5,3) to (20,11), and 72 - 11 gives 61. Quadratic: the control (36,72)
// gives cubic controls two thirds of the way toward it from each end, (24,48) and (48,48), both 24
// up. "preserveAspectRatio slice": scale 2 from the left edge sends (110,100) to (200,200), which
// is -100 on a 100-point page.
TEST(SvgImport, RecordsMatchCoordinatesWorkedOutByHand) {
  struct Case {
    const char* name;
    std::string svg;
    const char* paths;
    // Only the clip path and pattern cases set this, because those are the only ones not cut as
    // drawn.
    bool warns = false;
  } cases[] = {
      {"rect, fill colour", Page(R"(<rect x="10" y="20" width="30" height="10" fill="#ff0000"/>)"),
       "#FF0000 M 10,52 L 40,52 L 40,42 L 10,42 L 10,52"},
      {"the stroke colour wins over the fill",
       Page(R"(<rect x="0" y="0" width="10" height="10" stroke="#00ff00" fill="#0000ff"/>)"),
       "#00FF00 M 0,72 L 10,72 L 10,62 L 0,62 L 0,72"},
      {"colour forms",
       Page(R"(<line x1="0" y1="0" x2="1" y2="0" stroke="orange"/>)"
            R"svg(<line x1="0" y1="1" x2="1" y2="1" stroke="rgb(1,2,3)"/>)svg"
            R"(<line x1="0" y1="2" x2="1" y2="2" style="stroke:#abc"/>)"),
       "#FFA500 M 0,72 L 1,72 #010203 M 0,71 L 1,71 #AABBCC M 0,70 L 1,70"},
      {"nested groups",
       Page(R"svg(<g transform="translate(10,5)"><g transform="scale(2)">)svg"
            R"(<line x1="0" y1="0" x2="5" y2="3" stroke="black"/></g></g>)"),
       "#000000 M 10,67 L 20,61"},
      {"rotation about a point",
       Page(R"svg(<g transform="rotate(90 36 36)">)svg"
            R"(<line x1="36" y1="36" x2="46" y2="36" stroke="black"/></g>)"),
       "#000000 M 36,36 L 36,26"},
      {"polyline stays open, polygon closes",
       Page(R"(<polyline points="0,0 10,0 10,10" fill="none" stroke="black"/>)"
            R"(<polygon points="20,0 30,0 30,10" fill="black"/>)"),
       "#000000 M 0,72 L 10,72 L 10,62 #000000 M 20,72 L 30,72 L 30,62 L 20,72"},
      {"quadratic as its exact cubic", Page(R"(<path d="M 0 0 Q 36 72 72 0" fill="none" stroke="black"/>)"),
       "#000000 M 0,72 C 24,24 48,24 72,72"},
      {"use of defs, with the use's paint and offset (its size, as Inkscape writes it, is no length)",
       Page(R"(<defs><path id="p" d="M0 0 H10"/></defs>)"
            R"(<use xlink:href="#p" x="5" y="5" stroke="#0000ff" width="100%" height="100%"/>)"
            R"(<use href="#p" y="10" stroke="black"/>)"),
       "#0000FF M 5,67 L 15,67 #000000 M 0,62 L 10,62"},
      {"hidden elements are left out",
       Page(
           R"(<rect width="5" height="5" style="display:none"/><g visibility="hidden"><rect width="6" height="6"/></g>)"
           R"(<g display="none"><rect width="7" height="7"/></g><rect width="8" height="8" fill="none"/>)"
           R"(<line x1="1" y1="1" x2="2" y2="1" stroke="black"/>)"),
       "#000000 M 1,71 L 2,71"},
      {"a symbol is drawn only where it is used",
       Page(R"(<symbol id="s"><line x1="0" y1="0" x2="5" y2="0" stroke="red"/></symbol>)"
            R"(<use xlink:href="#s" x="10" y="10"/>)"),
       "#FF0000 M 10,62 L 15,62"},
      {"a clip path is no shape; the clipped shape is cut whole",
       Page(R"svg(<clipPath id="c"><rect width="5" height="5"/></clipPath>)svg"
            R"svg(<line x1="0" y1="0" x2="10" y2="0" stroke="black" clip-path="url(#c)"/>)svg"),
       "#000000 M 0,72 L 10,72", true},
      {"a pattern fill is cut in black",
       Page(R"svg(<defs><pattern id="p" width="4" height="4"><circle r="1" fill="red"/></pattern></defs>)svg"
            R"svg(<rect width="5" height="5" fill="url(#p)"/>)svg"),
       "#000000 M 0,72 L 5,72 L 5,67 L 0,67 L 0,72", true},
      {"inches with a viewBox",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 200 100">)"
       R"(<line x1="0" y1="0" x2="200" y2="100" stroke="black"/></svg>)",
       "#000000 M 0,72 L 144,0"},
      {"millimetres with a viewBox",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="254mm" height="25.4mm" viewBox="0 0 100 10">)"
       R"(<line x1="0" y1="10" x2="1" y2="0" stroke="black"/></svg>)",
       "#000000 M 0,0 L 7.2,72"},
      {"pixels without a viewBox (96 to the inch)",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="144pt" height="96">)"
       R"(<polyline points="0,96 96,96 96,0" fill="none" stroke="black"/></svg>)",
       "#000000 M 0,0 L 72,0 L 72,72"},
      {"no size at all: the viewBox in pixels",
       R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 96">)"
       R"(<line x1="0" y1="0" x2="96" y2="96" stroke="black"/></svg>)",
       "#000000 M 0,72 L 72,0"},
      {"preserveAspectRatio: centred by default",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="200pt" height="100pt" viewBox="0 0 100 100">)"
       R"(<line x1="0" y1="0" x2="100" y2="100" stroke="black"/></svg>)",
       "#000000 M 50,100 L 150,0"},
      {"preserveAspectRatio none stretches",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="200pt" height="100pt" viewBox="0 0 100 100" )"
       R"(preserveAspectRatio="none"><line x1="0" y1="0" x2="100" y2="100" stroke="black"/></svg>)",
       "#000000 M 0,100 L 200,0"},
      {"preserveAspectRatio slice fills",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="200pt" height="100pt" viewBox="10 0 100 100" )"
       R"(preserveAspectRatio="xMinYMin slice"><line x1="10" y1="0" x2="110" y2="100" stroke="black"/></svg>)",
       "#000000 M 0,100 L 200,-100"},
  };
  // Each case runs inside try so that an exception fails only that case, and the rest of the table
  // still runs.
  for (const Case& c : cases) {
    try {
      const SvgImport imported = ImportSvg(QByteArray::fromStdString(c.svg));
      EXPECT_EQ(PathText(imported.records), c.paths) << c.name;
      // Only what is not cut as drawn is warned about.
      EXPECT_EQ(imported.warnings.empty(), !c.warns) << c.name;
    } catch (const std::exception& e) {
      // Any std::exception is caught here, SvgImportError included, since these documents are all
      // expected to import.
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// The largest distance of the records' curves (sampled) from an exact outline.
double FarthestFrom(const VertexRecords& records, const std::function<double(double, double)>& distance) {
  // worst starts at 0, so records with no segments give 0. This is why the test below first
  // asserts that records exist.
  double worst = 0;
  for (const VertexRecord& r : records) {
    // A start record has no segment ending at it; every other record is the segment from prev to
    // anch.
    if (r.vnum == 0) continue;
    // Samples 33 points at t = 0, 1/32, …, 1 using the cubic Bernstein form. Straight segments,
    // whose controls sit on their endpoints, land on the line itself, so they are checked too.
    for (int i = 0; i <= 32; ++i) {
      const long double t = i / 32.0L, u = 1 - t;
      const long double x =
          u * u * u * r.prev.x + 3 * u * u * t * r.right.x + 3 * u * t * t * r.left.x + t * t * t * r.anch.x;
      const long double y =
          u * u * u * r.prev.y + 3 * u * u * t * r.right.y + 3 * u * t * t * r.left.y + t * t * t * r.anch.y;
      worst = std::max(worst, distance(static_cast<double>(x), static_cast<double>(y)));
    }
  }
  return worst;
}

// Each case gives a distance to the shape's exact outline, in points measured upward. A curve
// passes when no sampled point lies 0.01 points or more from that outline.
TEST(SvgImport, CurvedShapesFollowTheirExactOutline) {
  struct Case {
    const char* name;
    std::string svg;
    std::function<double(double, double)> distance;  // from the exact outline, in points (y up)
  } cases[] = {
      {"circle", Page(R"(<circle cx="36" cy="36" r="20" fill="black"/>)"),
       [](double x, double y) { return std::fabs(std::hypot(x - 36, y - 36) - 20); }},
      {"ellipse, turned",
       Page(
           R"svg(<ellipse cx="36" cy="36" rx="30" ry="10" transform="rotate(90 36 36)" stroke="black"/>)svg"),
       // Turned a quarter: 10 across, 30 high.
       [](double x, double y) { return std::fabs(std::hypot((x - 36) / 10, (y - 36) / 30) - 1) * 10; }},
      {"arc", Page(R"(<path d="M 10 36 A 26 26 0 0 1 62 36" fill="none" stroke="black"/>)"),
       [](double x, double y) { return y < 36 - 1e-9 ? 1e9 : std::fabs(std::hypot(x - 36, y - 36) - 26); }},
      {"rounded rect: straight sides and quarter circles",
       Page(R"(<rect x="10" y="10" width="40" height="30" rx="5" fill="black"/>)"),
       [](double x, double y) {
         // y up: the rect spans x 10..50, y 32..62, corners of radius 5.
         const double cx = std::clamp(x, 15.0, 45.0), cy = std::clamp(y, 37.0, 57.0);
         // Both coordinates are clamped to the rectangle of corner centres (x 15..45, y 37..57). A
         // point unchanged by the clamp lies inside that rectangle, and its distance is to the
         // nearest side.
         if (cx == x && cy == y) return std::min({x - 10, 50 - x, y - 32, 62 - y});
         // Any other point is measured against a radius of 5 around its clamped point. This covers
         // the straight sides as well: a point on the top side at y 62 clamps to 57, giving 5 - 5
         // = 0.
         return std::fabs(std::hypot(x - cx, y - cy) - 5);
       }},
      {"rounded rect with one radius, in mm, through a use",
       R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1in" )"
       R"(height="1in"><defs><rect id="r" width="10mm" height="20mm" ry="2.5mm" fill="black"/></defs>)"
       R"(<use xlink:href="#r"/></svg>)",
       [](double x, double y) {
         // The page is 72 points high: x 0..28.35, y 15.31..72, corners of radius 7.09.
         constexpr double kMm = 72 / 25.4;
         // Only ry is given, so each corner is a circle of 2.5 mm. The corner centres are 2.5 mm
         // in from every side: x runs 2.5..7.5 mm, and y, counted down from the top at 72, runs 72
         // - 17.5 mm..72 - 2.5 mm.
         const double cx = std::clamp(x, 2.5 * kMm, 7.5 * kMm),
                      cy = std::clamp(y, 72 - 17.5 * kMm, 72 - 2.5 * kMm);
         // Inside the rectangle of corner centres, the distance is to the nearest side of the 10
         // mm by 20 mm rect, whose top is at 72.
         if (cx == x && cy == y) return std::min({x, 10 * kMm - x, y - (72 - 20 * kMm), 72 - y});
         // Outside it, the distance is how far the point sits from 2.5 mm around the corner centre
         // it clamps to.
         return std::fabs(std::hypot(x - cx, y - cy) - 2.5 * kMm);
       }},
  };
  for (const Case& c : cases) {
    const SvgImport imported = ImportSvg(QByteArray::fromStdString(c.svg));
    // Without this check an import that produced no records would pass, because FarthestFrom
    // returns 0 for it.
    ASSERT_FALSE(imported.records.empty()) << c.name;
    EXPECT_LT(FarthestFrom(imported.records, c.distance), 0.01)
        << c.name << ": " << PathText(imported.records);
  }
}

// The baseline at y 40 lies 32 points up the page. Every anchor is therefore expected between 20
// and 50 points, whichever font draws the glyphs.
TEST(SvgImport, TextIsCutAsOutlinesWithAWarningNamingIt) {
  const SvgImport imported = ImportSvg(QByteArray::fromStdString(
      Page(R"(<text id="label" x="5" y="40" font-size="20">Sign <tspan>here</tspan></text>)")));
  ASSERT_EQ(imported.warnings.size(), 1u);
  EXPECT_NE(imported.warnings[0].find("convert text to paths"), std::string::npos) << imported.warnings[0];
  // The warning quotes the text gathered across the tspan as one string, followed by the element's
  // id in brackets.
  EXPECT_NE(imported.warnings[0].find("\"Sign here\" (label)"), std::string::npos) << imported.warnings[0];
  // With a font on the machine the glyphs arrive as outlines on the text's line.
  for (const VertexRecord& r : imported.records) EXPECT_TRUE(r.anch.y > 20 && r.anch.y < 50) << Point(r.anch);
}

TEST(SvgImport, WarnsAboutWhatItDoesNotCutAsDrawn) {
  const SvgImport imported = ImportSvg(QByteArray::fromStdString(
      Page(R"svg(<clipPath id="c"><rect width="5" height="5"/></clipPath><rect width="50%" height="9" )svg"
           R"svg(clip-path="url(#c)"/>)svg")));
  // Exactly one warning, for the clip path. The width of 50% resolves against the viewBox's 72 to
  // give 36.
  ASSERT_EQ(imported.warnings.size(), 1u);
  EXPECT_NE(imported.warnings[0].find("clip paths (the clipped shapes are cut whole)"), std::string::npos)
      << imported.warnings[0];
  // The percentage is of the viewBox: no guess, no warning.
  EXPECT_EQ(imported.warnings[0].find("lengths in percent"), std::string::npos) << imported.warnings[0];
}

TEST(SvgImport, RefusesDocumentsItCannotOrShouldNotDraw) {
  // l0 is one path. Each level from 1 to 8 is a group of ten uses of the level below, so the
  // single use of l8 would expand to 10^8 copies.
  std::string bomb = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)"
                     R"(<defs><path id="l0" d="M0 0 L1 1" stroke="black"/>)";
  for (int level = 1; level <= 8; ++level) {
    bomb += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) bomb += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    bomb += "</g>";
  }
  bomb += R"(</defs><use xlink:href="#l8"/></svg>)";
  // 300 nested groups are more than the 256 levels the import accepts.
  std::string deep = R"(<svg xmlns="http://www.w3.org/2000/svg">)";
  for (int i = 0; i < 300; ++i) deep += "<g>";
  deep += R"(<line x2="1" stroke="black"/>)";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  deep += "</svg>";

  struct Case {
    const char* name;
    std::string svg;
    // This text must appear somewhere in the error's message; the message need not equal it.
    const char* message;
  } cases[] = {
      {"not XML", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect></svg>", "not well-formed XML at line 1"},
      {"not SVG", "<html><body/></html>", "not an SVG document: its root element is <html>"},
      {"empty", "", "not an SVG document: no <svg> element"},
      {"nothing to draw", Page("<desc>nothing</desc>"), "the drawing holds no drawable shape"},
      {"absurd size", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e300in" viewBox="-1e308 0 1 1"/>)",
       "out of range"},
      {"shapes beyond any sign", Page(R"svg(<line x1="0" y1="0" x2="1e12" y2="0" stroke="black"/>)svg"),
       "beyond +-10000000 points"},
      {"only hidden shapes", Page(R"(<rect width="5" height="5" display="none"/>)"),
       "the drawing holds no drawable shape"},
      {"use of itself", Page(R"(<use id="u" xlink:href="#u"/><rect width="1" height="1"/>)"),
       "is part of a loop"},
      {"use loop through a group",
       Page(R"(<g id="a"><use xlink:href="#b"/></g><g id="b"><use xlink:href="#a"/></g>)"),
       "is part of a loop"},
      {"use bomb", bomb, "expands to more than 2000000 elements"},
      {"nested too deeply", deep, "deeper than 256 levels"},
      {"entity expansion",
       R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)"
       R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
       R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
       R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">)"
       R"(]><svg xmlns="http://www.w3.org/2000/svg"><text>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</text></svg>)",
       "not well-formed XML"},
  };
  // Every case must throw SvgImportError. Reaching ADD_FAILURE means the document was imported.
  // Any other exception type escapes the loop and errors the test.
  for (const Case& c : cases) {
    try {
      ImportSvg(QByteArray::fromStdString(c.svg));
      ADD_FAILURE() << c.name << ": imported";
    } catch (const SvgImportError& e) {
      // A substring search, so the message may carry detail around the expected words, such as the
      // element named in a loop.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
