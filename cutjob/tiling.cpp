#include "cutjob/tiling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/segment_crossing.h"

namespace {

// The candidate line at x: from just below the job to just above it. The
// preparation moves its lower end 0.5 to the right, so it is never exactly
// vertical and its x2 stays at x.
Tcoord2 TileLine(long double x, const JobBox& box) {
  Tcoord2 line;
  line.x1 = x;
  line.x2 = x;
  line.y1 = box.minY - kTileStep;
  line.y2 = box.maxY + kTileStep;
  CalcSlope(line);
  return line;
}

struct XRange {
  long double lo, hi;
};

// Every segment of a path outside this x range fails the crossing test's box
// check at once (which leaves the test's state alone), so such a path can be
// passed over without testing its segments.
bool OutOfReach(const XRange& range, const Tcoord2& line) {
  const long double lineLo = std::min(line.x1, line.x2);
  const long double lineHi = std::max(line.x1, line.x2);
  return range.lo - 1 > lineHi + 1 || range.hi + 1 < lineLo - 1;
}

// The score of one candidate line: 1 for each clean crossing; an awkward one
// costs TILE_OBSTACLE_SCORE and ends the path's examination; and whenever the
// running total is odd after a path, another TILE_OBSTACLE_SCORE (a path cut
// an odd number of times cannot fall apart into whole pieces).
long long ScoreLine(const CutPaths& polygons, const std::vector<XRange>& ranges, const Tcoord2& line) {
  long long score = 0;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    const auto& points = polygons[k]->points;
    if (!OutOfReach(ranges[k], line)) {
      IntersectSet state = 0;
      for (std::size_t j = 1; j < points.size(); ++j) {
        ExtendedPoint inter;
        const int result = FindIsect(inter, line, points[j - 1], points[j], state);
        if (result == 1) {
          ++score;
        } else if (result != 0) {
          score += kTileObstacleScore;
          break;
        }
      }
    }
    if (score % 2 != 0) score += kTileObstacleScore;
  }
  return score;
}

std::vector<XRange> XRanges(const CutPaths& polygons) {
  std::vector<XRange> ranges;
  ranges.reserve(polygons.size());
  for (const auto& polygon : polygons) {
    XRange r{0, 0};
    if (!polygon->points.empty()) {
      r = {polygon->points[0].x, polygon->points[0].x};
      for (const auto& p : polygon->points) {
        if (p.x < r.lo) r.lo = p.x;
        if (p.x > r.hi) r.hi = p.x;
      }
    }
    // A NaN extent must never let a path be passed over.
    if (std::isnan(r.lo) || std::isnan(r.hi)) r = {-INFINITY, INFINITY};
    ranges.push_back(r);
  }
  return ranges;
}

// Where the line at x crosses path cleanly, walking its segments from the end.
std::vector<InterListStruct> CleanCrossings(const CutPath& path, const Tcoord2& line, long double x) {
  std::vector<InterListStruct> crossings;
  const auto& points = path.points;
  if (points.size() < 2) return crossings;
  const bool tooShortToSplit = x > path.maxx - kTileMinOverhang;
  IntersectSet state = 0;
  const ExtendedPoint* e = &points.back();
  for (int c = static_cast<int>(points.size()) - 2; c >= 0; --c) {
    ExtendedPoint inter;
    const int result = FindIsect(inter, line, *e, points[c], state);
    if (result == 1 && !tooShortToSplit) crossings.push_back({inter, c, result});
    e = &points[c];
  }
  return crossings;
}

// The crossing with the smallest y, comparing against whole units as the
// first one found sets them.
std::size_t LowestCrossing(const std::vector<InterListStruct>& crossings) {
  std::size_t v = 0;
  long double bound = std::trunc(crossings[0].intersect.y);
  for (std::size_t k = 1; k < crossings.size(); ++k) {
    if (crossings[k].intersect.y < bound) {
      v = k;
      bound = std::trunc(crossings[k].intersect.y);
    }
  }
  return v;
}

using Piece = std::vector<ExtendedPoint>;

// An open path falls into pieces that run from its last point to its first,
// meeting at the crossings.
std::vector<Piece> SplitOpen(const CutPath& path, const std::vector<InterListStruct>& crossings) {
  std::vector<Piece> pieces(1);
  std::size_t next = 0;
  for (int c = static_cast<int>(path.points.size()) - 1; c >= 0; --c) {
    if (next < crossings.size() && crossings[next].index == c) {
      pieces.back().push_back(crossings[next].intersect);
      pieces.push_back({crossings[next].intersect});
      ++next;
    }
    pieces.back().push_back(path.points[c]);
  }
  return pieces;
}

// A closed loop falls into one piece per crossing, from that crossing
// backwards through the loop to the next one, starting with the lowest. With
// a single crossing the one piece walks once around, back to it.
std::vector<Piece> SplitClosed(const CutPath& path, const std::vector<InterListStruct>& crossings) {
  const int n = static_cast<int>(path.points.size());
  const std::size_t count = crossings.size();
  const std::size_t lowest = LowestCrossing(crossings);
  std::vector<Piece> pieces;
  for (std::size_t t = 0; t < count; ++t) {
    const InterListStruct& from = crossings[(lowest + t) % count];
    const InterListStruct& to = crossings[(lowest + t + 1) % count];
    Piece piece{from.intersect};
    int index = from.index;
    int taken = 0;
    do {
      piece.push_back(path.points[index]);
      index = index == 0 ? n - 1 : index - 1;
      ++taken;
    } while (index != to.index && taken < n + 1);
    piece.push_back(to.intersect);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

void MeasurePathExtents(CutPaths& polygons) {
  for (auto& polygon : polygons) {
    if (polygon->points.empty()) continue;
    long double lo = polygon->points[0].x, hi = lo;
    for (const auto& p : polygon->points) {
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    polygon->minx = lo;
    polygon->maxx = hi;
  }
}

std::optional<long double> FindTileBoundary(const CutPaths& polygons, const JobBox& box,
                                            long double tileStart, long double tileDistance) {
  const std::vector<XRange> ranges = XRanges(polygons);
  std::array<long long, kTileCandidates> score;
  std::array<long double, kTileCandidates> position{};
  score.fill(kTileObstacleScore);

  Tcoord2 line = TileLine(tileStart + tileDistance - kTileLookback, box);
  int i = -1;
  do {
    ++i;
    position[i] = line.x2;
    score[i] = ScoreLine(polygons, ranges, line);
    // The window may only begin at a line that meets nothing awkward.
    if (i == 0 && score[0] >= kTileObstacleScore) i = -1;
    line.x1 += kTileStep;
    line.x2 = line.x1;
    CalcSlope(line);
  } while (!(line.x2 > box.maxX) && i < kTileCandidates - 1);
  if (line.x2 > box.maxX) return std::nullopt;

  // The nominal line unless it crosses something; else the best-scoring one
  // nearest to it, the right-hand one first at equal distance.
  int best = kTileNominal;
  if (score[kTileNominal] != 0) {
    for (int k = 1; k < kTileNominal; ++k) {
      if (score[kTileNominal + k] < score[best]) best = kTileNominal + k;
      if (score[kTileNominal - k] < score[best]) best = kTileNominal - k;
    }
  }
  return position[best];
}

void SplitPathsAtLine(CutPaths& polygons, const JobBox& box, long double x, int& pieceCounter) {
  const Tcoord2 line = TileLine(x, box);
  std::vector<bool> replaced(polygons.size(), false);
  CutPaths pieces;
  for (std::size_t k = polygons.size(); k-- > 0;) {
    const CutPath& path = *polygons[k];
    const std::vector<InterListStruct> crossings = CleanCrossings(path, line, x);
    if (crossings.empty()) continue;
    for (Piece& points : path.closed ? SplitClosed(path, crossings) : SplitOpen(path, crossings)) {
      auto piece = std::make_unique<CutPath>();
      piece->points = std::move(points);
      piece->name = "split" + std::to_string(pieceCounter++);
      piece->color = path.color;
      pieces.push_back(std::move(piece));
    }
    replaced[k] = true;
  }
  // The paths that stayed whole keep their order; the pieces follow in the
  // order they were made.
  CutPaths result;
  result.reserve(polygons.size() + pieces.size());
  for (std::size_t k = 0; k < polygons.size(); ++k)
    if (!replaced[k]) result.push_back(std::move(polygons[k]));
  for (auto& piece : pieces) result.push_back(std::move(piece));
  polygons = std::move(result);
}

void SplitIntoTiles(CutPaths& polygons, const JobBox& box, const CutterSettings& dev) {
  const long double tileDistance = dev.dmTiled;
  // A job box that is not finite has no tiles to walk along.
  if (!std::isfinite(box.minX) || !std::isfinite(box.maxX) || !std::isfinite(box.minY) ||
      !std::isfinite(box.maxY))
    return;
  int pieceCounter = 0;
  long double tileStart = box.minX;
  while (tileStart < box.maxX - tileDistance) {
    MeasurePathExtents(polygons);
    const std::optional<long double> boundary = FindTileBoundary(polygons, box, tileStart, tileDistance);
    if (!boundary) break;
    // A tile distance shorter than the candidate window can pick a boundary
    // at or before the tile's start; walking on from there would never end.
    if (!(*boundary > tileStart)) break;
    tileStart = *boundary;
    SplitPathsAtLine(polygons, box, tileStart, pieceCounter);
  }
}
