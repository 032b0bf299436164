/*
 * Draws test artwork through a CutJobBuilder. Outline closes a straight-edged polygon, Circle
 * joins four cubic Bézier quarters, and each letter combines these into an outer shape plus its
 * counters, placed by its left edge x.
 */
#include "support/artwork_shapes.h"

#include <cmath>

void Outline(CutJobBuilder& b, const std::vector<ExtendedPoint>& points, std::uint32_t color) {
  // points must not be empty; the final LineTo returns to the first point to close the shape.
  b.MoveTo(points[0].x, points[0].y, color);
  for (std::size_t i = 1; i < points.size(); ++i) b.LineTo(points[i].x, points[i].y, color);
  b.LineTo(points[0].x, points[0].y, color);
}

void Circle(CutJobBuilder& b, long double cx, long double cy, long double r, std::uint32_t color) {
  // About 4/3·(√2 − 1) times the radius, the usual handle length for approximating a quarter
  // circle with one cubic.
  const long double k = 0.5522847498L * r;  // control distance of a quarter circle
  const ExtendedPoint p[4] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
  const ExtendedPoint t[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};  // tangents, counter-clockwise
  for (int i = 0; i < 4; ++i) {
    const ExtendedPoint& a = p[i];
    const ExtendedPoint& z = p[(i + 1) % 4];
    // Each quarter runs from p[i] to the next point, with handles leaving a along its tangent and
    // entering z against z's tangent; for i = 0 the curve goes (cx+r, cy) → (cx+r, cy+k) → (cx+k,
    // cy+r) → (cx, cy+r).
    b.PolyBezier({a,
                  {a.x + k * t[i].x, a.y + k * t[i].y},
                  {z.x - k * t[(i + 1) % 4].x, z.y - k * t[(i + 1) % 4].y},
                  z},
                 color);
  }
}

void LetterO(CutJobBuilder& b, long double x, std::uint32_t color) {
  // The outer ring of radius 400 spans x to x+800; the inner ring of radius 250 is the counter.
  Circle(b, x + 400, 500, 400, color);
  Circle(b, x + 400, 500, 250, color);
}

void LetterA(CutJobBuilder& b, long double x, std::uint32_t color) {
  Outline(b,
          {{x, 0}, {x + 400, 1000}, {x + 800, 0}, {x + 620, 0}, {x + 540, 250}, {x + 260, 250}, {x + 180, 0}},
          color);
  // A triangle above the crossbar at height 250, forming the counter of the A.
  Outline(b, {{x + 320, 400}, {x + 480, 400}, {x + 400, 700}}, color);
}

void LetterB(CutJobBuilder& b, long double x, std::uint32_t color) {
  Outline(b,
          {{x, 0}, {x + 550, 0}, {x + 700, 250}, {x + 550, 500}, {x + 700, 750}, {x + 550, 1000}, {x, 1000}},
          color);
  Outline(b, {{x + 150, 150}, {x + 480, 150}, {x + 520, 250}, {x + 480, 400}, {x + 150, 400}}, color);
  Outline(b, {{x + 150, 600}, {x + 480, 600}, {x + 520, 750}, {x + 480, 850}, {x + 150, 850}}, color);
}

void LetterEight(CutJobBuilder& b, long double x, std::uint32_t color) {
  // Two rings of a figure eight whose outer loops meet in a waist.
  Outline(b,
          {{x + 200, 0},
           {x + 600, 0},
           {x + 700, 200},
           {x + 550, 500},
           {x + 700, 800},
           {x + 600, 1000},
           {x + 200, 1000},
           {x + 100, 800},
           {x + 250, 500},
           {x + 100, 200}},
          color);
  // Each ring of the eight gets a circular counter of radius 130.
  Circle(b, x + 400, 250, 130, color);
  Circle(b, x + 400, 750, 130, color);
}

void LetterL(CutJobBuilder& b, long double x, std::uint32_t color) {
  Outline(b, {{x, 0}, {x + 600, 0}, {x + 600, 150}, {x + 150, 150}, {x + 150, 1000}, {x, 1000}}, color);
}
