/*
 * Splits a job taller than the media into overlapping horizontal bands, clips every path to one
 * band, adds alignment brackets where bands meet, and slices a panel's commands out of the whole
 * command text. PanelBands fixes the band edges; ClipPathsToBand walks each path segment by
 * segment, and the PieceCollector gathers consecutive in-band points into open pieces.
 * AddPanelMarks and PanelCommandText then work on a single panel.
 */
#include "cutjob/panels.h"

#include <algorithm>
#include <cmath>

#include "cutjob/command_text.h"

std::vector<PanelBand> PanelBands(long double minY, long double maxY, long double mediaWidth,
                                  long double overlap) {
  const long double height = maxY - minY;
  if (height <= mediaWidth) return {{minY, maxY}};
  // n bands of height e overlapping by O cover n e - (n - 1) O = H, and
  // e <= M needs n >= (H - O) / (M - O).
  const auto count = static_cast<std::size_t>(std::ceil((height - overlap) / (mediaWidth - overlap)));
  const long double each =
      (height + static_cast<long double>(count - 1) * overlap) / static_cast<long double>(count);
  std::vector<PanelBand> bands;
  bands.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const long double lo = minY + static_cast<long double>(i) * (each - overlap);
    // The last band ends exactly at maxY, so rounding in each cannot leave the job's top edge
    // uncut.
    bands.push_back({lo, i + 1 == count ? maxY : lo + each});
  }
  return bands;
}

namespace {

bool Same(const ExtendedPoint& a, const ExtendedPoint& b) {
  return a.x == b.x && a.y == b.y;
}

bool Inside(const ExtendedPoint& p, const PanelBand& band) {
  return p.y >= band.lo && p.y <= band.hi;
}

long double Length(const std::vector<ExtendedPoint>& points) {
  long double sum = 0;
  for (std::size_t k = 1; k < points.size(); ++k)
    sum += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
  return sum;
}

// Collects the pieces of one walk through the band.
struct PieceCollector {
  const CutPath& from;
  long double minPiece;
  CutPaths& out;
  std::vector<ExtendedPoint> current;

  void Add(const ExtendedPoint& p) {
    // Dropping a repeated point lets the shared vertex of two in-band segments continue one piece
    // instead of doubling it.
    if (current.empty() || !Same(current.back(), p)) current.push_back(p);
  }
  void Finish() {
    if (current.size() >= 2) {
      const long double length = Length(current);
      // Zero-length pieces are dropped even when minPiece is 0 or less.
      if (length > 0 && length >= minPiece) {
        auto piece = std::make_unique<CutPath>();
        piece->points = std::move(current);
        piece->color = from.color;
        // Every piece from the same path gets the same name, the source name with "p" appended.
        piece->name = from.name + "p";
        out.push_back(std::move(piece));
      }
    }
    current.clear();
  }
};

ExtendedPoint At(const ExtendedPoint& a, const ExtendedPoint& b, long double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// The part of the segment a-b inside the band as parameters t0 <= t1 of
// [0, 1]; false when none.
bool SegmentInBand(const ExtendedPoint& a, const ExtendedPoint& b, const PanelBand& band, long double& t0,
                   long double& t1) {
  const long double dy = b.y - a.y;
  // A horizontal segment lies wholly inside or wholly outside the band, so it is either all [0, 1]
  // or nothing.
  if (dy == 0) {
    t0 = 0;
    t1 = 1;
    return Inside(a, band);
  }
  // Example: a.y = 0, b.y = 10 and a band from 2 to 5 give t0 = 0.2 and t1 = 0.5. When dy is
  // negative, the swap below restores t0 <= t1.
  long double tLo = (band.lo - a.y) / dy;
  long double tHi = (band.hi - a.y) / dy;
  if (tLo > tHi) std::swap(tLo, tHi);
  t0 = std::max<long double>(0, tLo);
  t1 = std::min<long double>(1, tHi);
  return t0 <= t1;
}

void ClipWalk(const std::vector<ExtendedPoint>& points, PieceCollector& pieces, const PanelBand& band) {
  for (std::size_t k = 1; k < points.size(); ++k) {
    const ExtendedPoint& a = points[k - 1];
    const ExtendedPoint& b = points[k];
    long double t0 = 0, t1 = 0;
    if (!SegmentInBand(a, b, band, t0, t1)) {
      pieces.Finish();
      continue;
    }
    // t0 > 0 means the segment starts outside the band, so whatever was collected before it is a
    // separate piece.
    if (t0 > 0) pieces.Finish();  // entering the band: a new piece
    pieces.Add(At(a, b, t0));
    pieces.Add(At(a, b, t1));
    if (t1 < 1) pieces.Finish();  // leaving it
  }
  // Flushes the piece still open when the walk ends inside the band.
  pieces.Finish();
}

bool IsLoop(const CutPath& path) {
  return path.closed || (path.Count() > 2 && Same(path.points.front(), path.points.back()));
}

}  // namespace

CutPaths ClipPathsToBand(const CutPaths& polygons, const PanelBand& band, long double minPiece) {
  CutPaths out;
  for (const auto& path : polygons) {
    const std::vector<ExtendedPoint>& points = path->points;
    const auto outside =
        std::find_if(points.begin(), points.end(), [&](const ExtendedPoint& p) { return !Inside(p, band); });
    if (outside == points.end()) {
      // An empty path has no point outside the band, so this check keeps it out of the result.
      if (!points.empty()) out.push_back(std::make_unique<CutPath>(*path));
      continue;
    }
    PieceCollector pieces{*path, minPiece, out, {}};
    if (IsLoop(*path)) {
      // Start the walk at a vertex outside the band: the loop's pieces then
      // all end on the band's edges.
      const std::size_t m = points.size() - 1;  // distinct vertices
      // The modulo maps the repeated closing vertex, index m, back to vertex 0. The walk then
      // visits the m distinct vertices from start and ends back on start.
      const std::size_t start = static_cast<std::size_t>(outside - points.begin()) % m;
      std::vector<ExtendedPoint> walk;
      walk.reserve(m + 1);
      for (std::size_t k = 0; k <= m; ++k) walk.push_back(points[(start + k) % m]);
      ClipWalk(walk, pieces, band);
    } else {
      ClipWalk(points, pieces, band);
    }
  }
  return out;
}

void AddPanelMarks(CutPaths& panel, const std::vector<PanelBand>& bands, std::size_t i, long double minX,
                   long double maxX) {
  const auto bracket = [&](long double lo, long double hi) {
    // Left end opens outwards to the left, right end to the right.
    for (const int side : {-1, 1}) {
      // Example: with minX = 0, the left bracket's inner x is -200 and its outer x is -400. Its
      // arms therefore point away from the artwork.
      const long double inner = side < 0 ? minX - kPanelMarkGap : maxX + kPanelMarkGap;
      const long double outer = inner + side * kPanelMarkArm;
      auto mark = std::make_unique<CutPath>();
      mark->name = "mark";
      mark->color = 0;
      if (hi > lo)
        mark->points = {{outer, lo}, {inner, lo}, {inner, hi}, {outer, hi}};
      else  // no overlap: a tick along the shared edge
        mark->points = {{outer, lo}, {inner, lo}};
      panel.push_back(std::move(mark));
    }
  };
  // Band i shares the strip from its own lo up to the lower neighbour's hi. The neighbour builds
  // the same strip in its own call, so the two marks coincide.
  if (i > 0) bracket(bands[i].lo, bands[i - 1].hi);
  if (i + 1 < bands.size()) bracket(bands[i + 1].lo, bands[i].hi);
}

std::string PanelCommandText(const std::string& wholeText, const Panel& panel) {
  HpglLines header;
  SendPageHeader(header);
  std::string text = JoinCommandText(header);
  // An unwritten panel (range 0..0) or a range running past the text gives the page header alone.
  if (panel.textEnd > panel.textBegin && panel.textEnd <= wholeText.size())
    text.append(wholeText, panel.textBegin, panel.textEnd - panel.textBegin);
  return text;
}
