/*
 * Simulates a drag knife and scores it. CutStrokes turns command text into pen-down strokes,
 * DragTipAlong drags a tip behind each holder stroke, and MeasureTipDeviation compares tip track k
 * with outline stroke k. The comparison needs many nearest distances per stroke, so each stroke
 * gets a PolylineIndex that files its segments in square cells and searches outward from the query
 * in rings.
 */
#include "cutjob/blade_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "cutjob/command_reader.h"

namespace {

// Projects q onto the segment and clamps the parameter to [0, 1], so points beyond an end measure
// to that end; a zero-length segment takes t = 0 and measures to a.
long double DistanceToSegment(const ExtendedPoint& q, const ExtendedPoint& a, const ExtendedPoint& b) {
  const long double dx = b.x - a.x;
  const long double dy = b.y - a.y;
  const long double lengthSquared = dx * dx + dy * dy;
  long double t = lengthSquared > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / lengthSquared : 0;
  t = std::clamp<long double>(t, 0, 1);
  return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
}

// Nearest-distance queries against one polyline, with its segments filed in
// square cells so a query looks only at the cells around it.
class PolylineIndex {
 public:
  // Cells are counted from the smallest coordinates. Each segment is filed in every cell of the
  // rectangle spanned by its ends' cells, which covers every cell it crosses. The index holds a
  // reference to line, which must outlive it.
  explicit PolylineIndex(const Stroke& line) : line_(line) {
    for (const auto& p : line) {
      minX_ = std::min(minX_, p.x);
      minY_ = std::min(minY_, p.y);
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const auto [x0, y0] = Cell(line[i]);
      const auto [x1, y1] = Cell(line[i + 1]);
      for (long x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        for (long y = std::min(y0, y1); y <= std::max(y0, y1); ++y) cells_[{x, y}].push_back(i);
    }
  }

  long double Distance(const ExtendedPoint& q) const {
    // A single point has no segments and so no cells, so it is measured directly.
    if (line_.size() == 1) return std::hypot(q.x - line_[0].x, q.y - line_[0].y);
    long double best = std::numeric_limits<long double>::infinity();
    const auto [cx, cy] = Cell(q);
    // Ring r of cells holds everything nearer than r cell sizes; stop once
    // the best distance found is within the rings searched.
    for (long r = 0; r < kMaxRings; ++r) {
      for (long x = cx - r; x <= cx + r; ++x) {
        for (long y = cy - r; y <= cy + r; ++y) {
          if (std::max(std::labs(x - cx), std::labs(y - cy)) != r) continue;
          const auto it = cells_.find({x, y});
          if (it == cells_.end()) continue;
          for (std::size_t i : it->second)
            best = std::min(best, DistanceToSegment(q, line_[i], line_[i + 1]));
        }
      }
      // A segment filed in no cell of rings 0 to r lies at least r cell sizes away. With 16-unit
      // cells, a best of 10 found by ring 1 is final; ring 0 returns only on an exact hit.
      if (best <= static_cast<long double>(r) * kCell) return best;
    }
    for (std::size_t i = 0; i + 1 < line_.size(); ++i)
      best = std::min(best, DistanceToSegment(q, line_[i], line_[i + 1]));
    return best;
  }

 private:
  static constexpr long double kCell = 16;  // plotter units
  static constexpr long kMaxRings = 8;

  std::pair<long, long> Cell(const ExtendedPoint& p) const {
    return {static_cast<long>(std::floor((p.x - minX_) / kCell)),
            static_cast<long>(std::floor((p.y - minY_) / kCell))};
  }

  const Stroke& line_;
  long double minX_ = std::numeric_limits<long double>::infinity();
  long double minY_ = std::numeric_limits<long double>::infinity();
  std::map<std::pair<long, long>, std::vector<std::size_t>> cells_;
};

}  // namespace

std::vector<Stroke> CutStrokes(std::string_view commandText) {
  std::vector<Stroke> strokes;
  ReadCommandText(commandText, [&](const PlotMove& move) {
    if (!move.penDown) return;
    // A pen-down move opens a new stroke at its start point when it starts a cut or is the first;
    // otherwise it extends the last stroke.
    if (move.startsCut || strokes.empty()) strokes.push_back({move.from});
    strokes.back().push_back(move.to);
  });
  return strokes;
}

std::vector<Stroke> DragTipAlong(const std::vector<Stroke>& holder, long double offset, long double step) {
  // The negated test also rejects a NaN step.
  if (!(step > 0)) throw std::invalid_argument("the simulation step must be positive");
  std::vector<Stroke> tracks;
  ExtendedPoint blade{1, 0};  // unit vector from the tip to the holder
  for (const Stroke& stroke : holder) {
    Stroke track;
    // An empty stroke keeps an empty track, so track k still matches stroke k.
    if (stroke.empty()) {
      tracks.push_back(track);
      continue;
    }
    ExtendedPoint tip{stroke[0].x - offset * blade.x, stroke[0].y - offset * blade.y};
    track.push_back(tip);
    for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
      const ExtendedPoint& a = stroke[i];
      const ExtendedPoint& b = stroke[i + 1];
      const long double length = std::hypot(b.x - a.x, b.y - a.y);
      // Every segment gets at least one sample, even one of zero length; length 10 with step 3
      // gives ceil(3.33) = 4 samples.
      const int steps = std::max(1, static_cast<int>(std::ceil(length / step)));
      for (int k = 1; k <= steps; ++k) {
        const ExtendedPoint h{a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps};
        const long double dx = h.x - tip.x;
        const long double dy = h.y - tip.y;
        const long double gap = std::hypot(dx, dy);
        // With offset 1, a tip at (-1, 0) and the holder at (0, 1): gap √2, blade (0.707, 0.707),
        // new tip (-0.707, 0.293). A holder landing exactly on the tip leaves blade and tip as
        // they were.
        if (gap > 0) {
          blade = {dx / gap, dy / gap};
          tip = {h.x - offset * blade.x, h.y - offset * blade.y};
        }
        track.push_back(tip);
      }
    }
    tracks.push_back(std::move(track));
  }
  return tracks;
}

TipDeviation MeasureTipDeviation(const std::vector<Stroke>& tip, const std::vector<Stroke>& outline) {
  if (tip.size() != outline.size())
    throw std::invalid_argument("tip and outline differ in their number of cuts");
  std::vector<long double> distances;
  TipDeviation result;
  for (std::size_t k = 0; k < tip.size(); ++k) {
    if (tip[k].empty() || outline[k].empty()) continue;
    const PolylineIndex outlineIndex(outline[k]);
    const PolylineIndex tipIndex(tip[k]);
    for (const auto& q : tip[k]) distances.push_back(outlineIndex.Distance(q));
    for (const auto& v : outline[k]) result.missed = std::max(result.missed, tipIndex.Distance(v));
  }
  if (distances.empty()) return result;
  std::sort(distances.begin(), distances.end());
  result.max = distances.back();
  // Nearest-rank percentile: 10 distances give ceil(9.5) = 10, so index 9, the largest; one
  // distance gives index 0.
  result.p95 =
      distances[static_cast<std::size_t>(std::ceil(0.95L * static_cast<long double>(distances.size()))) - 1];
  return result;
}
